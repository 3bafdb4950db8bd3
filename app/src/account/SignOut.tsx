// Signing out from the app window: campaigns still running on the user's
// ad accounts are named first, because nothing can pause them once signed
// out. A sign-out whose campaigns cannot be read goes on without asking.
import { useRef, useState } from "react";
import { TEXT } from "../text/text";
import { ZbDialog } from "../menus/Zb";
import type { DesktopLocalController } from "../shell/controller";

export function useSignOut(controller: DesktopLocalController, onLine: (line: string | null) => void) {
  const [running, setRunning] = useState<string[] | null>(null);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const started = useRef(false);
  const finish = async () => {
    const line = await controller.signOut();
    setRunning(null);
    setBusy(false);
    onLine(line);
  };
  const start = async () => {
    if (started.current) return;
    started.current = true;
    onLine(null);
    try {
      const ids = await controller.runningCampaigns();
      if (ids && ids.length > 0) {
        setFailure(null);
        setRunning(ids);
        return;
      }
      setBusy(true);
      await finish();
    } finally {
      started.current = false;
    }
  };
  const A = TEXT.account;
  const dialog =
    running === null ? null : (
      <ZbDialog open onOpenChange={(o) => !o && !busy && setRunning(null)} title={A.campaignsTitle(running.length)} description={A.campaignsBody} className="zb-sign-out-ask">
        {failure && (
          <p role="alert" className="zb-danger-text">
            {failure}
          </p>
        )}
        <div className="zb-row zb-end">
          <button type="button" className="zb-button" disabled={busy} onClick={() => setRunning(null)}>
            {TEXT.common.cancel}
          </button>
          <button
            type="button"
            className="zb-button"
            disabled={busy}
            onClick={() => {
              setBusy(true);
              void finish();
            }}
          >
            {A.signOutAnyway}
          </button>
          <button
            type="button"
            className="zb-button zb-primary"
            disabled={busy}
            onClick={() => {
              setBusy(true);
              setFailure(null);
              void controller.pauseCampaigns(running).then((failed) => {
                if (failed > 0) {
                  setFailure(A.pauseFailed(failed, running.length));
                  setBusy(false);
                  return;
                }
                void finish();
              });
            }}
          >
            {busy ? A.pausing : A.pauseAllAndSignOut}
          </button>
        </div>
      </ZbDialog>
    );
  return { start, dialog };
}
