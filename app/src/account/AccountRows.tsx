// The account rows of the settings screen: a guest saves the account or
// signs in; a signed-in user signs out, changes the e-mail on the account
// page, or deletes the account.
import { useState } from "react";
import { TEXT } from "../text/text";
import { ZbDialog } from "../menus/Zb";
import { SettingRow } from "../settings/rows";
import type { ControllerState, DesktopLocalController } from "../shell/controller";
import { accountPanel, deleteConfirmed, deleteRefusal } from "./rules";
import { useSignOut } from "./SignOut";

export function AccountRows({ state, controller, browserTab }: { state: ControllerState; controller: DesktopLocalController; browserTab: boolean }) {
  const A = TEXT.account;
  const panel = accountPanel(state.account.status, state.account.identity, state.account.session);
  const [line, setLine] = useState<string | null>(null);
  const [deleting, setDeleting] = useState(false);
  const signOut = useSignOut(controller, setLine);
  if (panel.guest)
    return (
      <SettingRow label={A.guestAccount} detail={browserTab ? TEXT.desktopSettings.guestLineTab : A.guestRowLine}>
        <button type="button" className="zb-button" onClick={() => void controller.signIn("account_menu")}>
          {A.signIn}
        </button>
        <button type="button" className="zb-button zb-primary" onClick={() => void controller.signIn("account_menu")}>
          {A.saveAccount}
        </button>
      </SettingRow>
    );
  const hint = browserTab ? A.signOutHintTab : A.signOutLine;
  const email = state.account.identity?.email ?? null;
  return (
    <>
      <SettingRow label={email ?? A.account} detail={hint} notes={line ? <div className="zb-danger-text" role="alert">{line}</div> : null}>
        <button type="button" className="zb-button" title={hint} onClick={() => void signOut.start()}>
          {A.signOut}
        </button>
      </SettingRow>
      {email !== null && (
        <SettingRow label={A.emailTitle} detail={A.emailLine}>
          <button type="button" className="zb-button" onClick={() => void controller.openAccountPage("account")}>
            {A.changeEmail}
          </button>
        </SettingRow>
      )}
      <SettingRow label={A.deleteRowTitle} detail={A.deleteRowLine}>
        <button type="button" className="zb-button zb-destructive" onClick={() => setDeleting(true)}>
          {A.deleteAccount}
        </button>
      </SettingRow>
      {signOut.dialog}
      {deleting && <DeleteAccountDialog controller={controller} onClose={() => setDeleting(false)} />}
    </>
  );
}

export function DeleteAccountDialog({ controller, onClose }: { controller: DesktopLocalController; onClose: () => void }) {
  const A = TEXT.account;
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);
  const [refusal, setRefusal] = useState<{ line: string; code: string | null } | null>(null);
  const ready = deleteConfirmed(typed);
  const submit = () => {
    if (!ready || busy) return;
    setBusy(true);
    setRefusal(null);
    controller.deleteAccount().then(
      (signedOut) => {
        onClose();
        if (signedOut) controller.showInfo(A.deleted);
        else controller.pushToast({ kind: "error", title: A.deleteAccount, message: A.deletedStillSignedIn, reference: null, sticky: true });
      },
      (e: unknown) => {
        setBusy(false);
        setRefusal(deleteRefusal(e));
      },
    );
  };
  return (
    <ZbDialog open onOpenChange={(o) => !o && !busy && onClose()} title={A.deleteTitle} alert>
      {/* Escape closes it unless the deletion is running; the scrim never does. */}
      <form
        onKeyDown={(e) => {
          if (e.key === "Escape" && !busy) {
            e.preventDefault();
            onClose();
          }
        }}
        onSubmit={(e) => {
          e.preventDefault();
          submit();
        }}
      >
        <ul className="zb-delete-points">
          {A.deletePoints.map((p) => (
            <li key={p}>{p}</li>
          ))}
        </ul>
        <label className="zb-field">
          <span>{A.deleteField}</span>
          <input className="zb-input" value={typed} disabled={busy} autoComplete="off" spellCheck={false} onChange={(e) => setTyped(e.target.value)} />
        </label>
        {refusal && (
          <p role="alert" className="zb-danger-text">
            {refusal.line}
            {refusal.code && <code className="zb-muted zb-error-code">{refusal.code}</code>}
          </p>
        )}
        <div className="zb-row zb-end">
          <button type="button" className="zb-button" disabled={busy} onClick={onClose}>
            {TEXT.common.cancel}
          </button>
          <button type="submit" className="zb-button zb-destructive" disabled={!ready || busy} title={ready ? undefined : A.deleteFirst}>
            {busy ? A.deleting : A.deleteAccount}
          </button>
        </div>
        {!ready && <p className="zb-muted">{A.deleteFirst}</p>}
      </form>
    </ZbDialog>
  );
}
