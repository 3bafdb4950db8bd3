// A game handed over from the browser: once signed in, the app window takes
// the waiting hand-off id (and each one the program announces later), asks
// where the game goes (the new-games folder, or one the user picks), claims
// it, and opens its chat with the browser's lines.
import { useEffect, useRef, useState } from "react";
import { TEXT } from "../text/text";
import type { LocalSync } from "../ipc/localSync";
import type { DesktopLocalController } from "./controller";
import { listen } from "../ipc/core";
import { BROWSER_HANDOFF_LINK_EVENT } from "../ipc/events";
import { readHandoffLink } from "../ipc/contracts/browserHandoff";
import { isRecord } from "../ipc/contracts/read";
import { claimHandoff } from "./handoffClaim";
import { ZbDialog } from "../menus/Zb";

const W = TEXT.browserHandoff;

export function BrowserHandoff({ sync, controller, active, onOpen }: { sync: LocalSync; controller: DesktopLocalController; active: boolean; onOpen: (sessionId: string) => void }) {
  const [token, setToken] = useState<string | null>(null);
  const [folder, setFolder] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const onOpenRef = useRef(onOpen);
  useEffect(() => {
    onOpenRef.current = onOpen;
  });

  // Taken at once when signed in in the app window, then on each notice.
  useEffect(() => {
    if (!active) return;
    let live = true;
    const take = () =>
      void sync.invoke("take_browser_handoff_link").then(
        (v) => {
          const id = readHandoffLink(v);
          if (live && id !== null) setToken(id);
        },
        // Nothing to take, or an answer of another shape: nothing waits.
        () => {},
      );
    take();
    let stop: (() => void) | null = null;
    void listen(BROWSER_HANDOFF_LINK_EVENT, take).then(
      (s) => (live ? (stop = s) : s()),
      () => {},
    );
    return () => {
      live = false;
      stop?.();
    };
  }, [active, sync]);

  // The place starts at the new-games folder.
  useEffect(() => {
    if (token === null) return;
    let live = true;
    void sync.invoke("new_games_folder_setting").then(
      (v) => {
        const f = isRecord(v) && typeof v.folder === "string" && v.folder !== "" ? v.folder : null;
        if (live) setFolder((cur) => cur ?? f);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [token, sync]);

  if (token === null) return null;
  const close = () => {
    if (busy) return;
    setToken(null);
    setFolder(null);
  };
  const choose = () =>
    void sync.invoke("pick_folder", { title: W.pickTitle, defaultPath: folder, canCreateDirectories: true }).then(
      (v) => {
        if (typeof v === "string" && v !== "") setFolder(v);
      },
      (e: unknown) => controller.showFailure(W.action, e),
    );
  const claim = () => {
    if (busy || folder === null) return;
    setBusy(true);
    claimHandoff(sync, token, folder)
      .then(async (sessionId) => {
        setToken(null);
        setFolder(null);
        await controller.readChats().catch(() => {});
        onOpenRef.current(sessionId);
      })
      .catch((e: unknown) => controller.showFailure(W.action, e))
      .finally(() => setBusy(false));
  };
  return (
    <ZbDialog open onOpenChange={(o) => !o && close()} title={W.title} description={W.body}>
      <p className="zb-path">{folder ?? ""}</p>
      {busy && (
        <p role="status" className="zb-muted">
          {W.copying}
        </p>
      )}
      <div className="zb-row zb-end">
        <button type="button" className="zb-button" disabled={busy} onClick={choose}>
          {W.choose}
        </button>
        <button type="button" className="zb-button" disabled={busy} onClick={close}>
          {TEXT.common.cancel}
        </button>
        <button type="button" className="zb-button zb-primary" disabled={busy || folder === null} aria-busy={busy || undefined} onClick={claim}>
          {W.open}
        </button>
      </div>
    </ZbDialog>
  );
}
