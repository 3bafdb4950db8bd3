// The title bar's "Account and help" menu.
import { useState, useSyncExternalStore, type ReactNode } from "react";
import { TEXT } from "../text/text";
import { ZbMenu, ZbMenuItem, ZbMenuLabel, ZbMenuSeparator } from "../menus/Zb";
import type { ControllerState, DesktopLocalController } from "../shell/controller";
import { accountPanel } from "./rules";
import { useSignOut } from "./SignOut";
import { browserSession } from "../host/browserSession";

function initials(text: string): string {
  const letters = text.split(/[\s@._-]+/).filter((w) => w !== "").map((w) => w[0].toUpperCase());
  return letters.slice(0, 2).join("") || "?";
}

// The account picture: only an https address, sent without a referrer;
// initials when it does not load.
export function AccountPicture({ url, name }: { url: string | null; name: string }) {
  const [broken, setBroken] = useState<string | null>(null);
  if (url && url.startsWith("https://") && broken !== url)
    return <img className="zb-avatar" src={url} alt="" referrerPolicy="no-referrer" onError={() => setBroken(url)} />;
  // The initials are drawn by the style sheet, so the button's name stays
  // "Account and help".
  return <span className="zb-avatar" aria-hidden data-initials={initials(name)} />;
}

// The broker's keep days for an unsaved guest, followed as the session
// watch reads them (none outside a browser tab).
function useGuestKeepDays(): number | null {
  return useSyncExternalStore(
    (changed) => browserSession()?.subscribe(changed) ?? (() => {}),
    () => browserSession()?.current.guestKeepDays ?? null,
  );
}

export function AccountMenu({
  state,
  controller,
  onSettings,
  help,
  onProfile,
}: {
  state: ControllerState;
  controller: DesktopLocalController;
  // Given only where the title bar has no settings button of its own.
  onSettings: (() => void) | null;
  // The help rows of the command table.
  help: ReactNode;
  onProfile: (() => void) | null;
}) {
  const A = TEXT.account;
  const acc = state.account;
  const panel = accountPanel(acc.status, acc.identity, acc.session);
  const p = acc.presentation.state;
  const waiting = p === "awaiting-browser";
  const completing = p === "completing";
  const busyDetail = waiting ? A.waitingForBrowser : completing ? A.completing : null;
  const browserTab = state.hostMode === "browser-tab";
  // The broker says how long an unsaved guest's games are kept.
  const keepDays = useGuestKeepDays();
  const saveDetail = browserTab ? A.saveAccountDetailTab(keepDays) : A.saveAccountDetail;
  const signOut = useSignOut(controller, (failure) => {
    if (failure) controller.pushToast({ kind: "error", title: A.signOut, message: failure, reference: null, sticky: false });
  });
  return (
    <>
    <ZbMenu
      label={A.menu}
      width={260}
      trigger={
        <button type="button" className="zb-icon-button" title={A.menu}>
          <AccountPicture url={acc.identity?.imageUrl ?? null} name={panel.title} />
        </button>
      }
    >
      {/* Settings leads when the title bar has no button of its own. */}
      {onSettings && (
        <ZbMenuItem onSelect={onSettings} detail="Ctrl+,">
          {TEXT.appWindow.settings}
        </ZbMenuItem>
      )}
      {panel.signedIn && !panel.guest && <ZbMenuLabel>{panel.title}</ZbMenuLabel>}
      {panel.signedIn && !panel.guest && onProfile && <ZbMenuItem onSelect={onProfile}>{A.profile}</ZbMenuItem>}
      {panel.guest && (
        <>
          <ZbMenuItem disabled={!!busyDetail} detail={busyDetail ?? saveDetail} onSelect={() => void controller.signIn("account_menu")}>
            {A.saveAccount}
          </ZbMenuItem>
          <ZbMenuItem disabled={!!busyDetail} detail={busyDetail} onSelect={() => void controller.signIn("account_menu")}>
            {A.signIn}
          </ZbMenuItem>
        </>
      )}
      {!panel.signedIn && (
        <>
          <ZbMenuLabel>
            {acc.session.kind === "account_session_expired" && acc.session.email ? acc.session.email : A.signIn}
            <span className="zb-menu-detail">
              {!state.online ? A.offlineLine : p === "failed" ? A.failedLine : waiting ? A.waitingForBrowser : panel.subtitle}
            </span>
          </ZbMenuLabel>
          <ZbMenuItem disabled={!state.online || waiting || completing} onSelect={() => void controller.signIn("account_menu")}>
            {p === "failed" ? A.tryAgain : A.signIn}
          </ZbMenuItem>
          {(waiting || completing) && (
            <ZbMenuItem disabled={completing} onSelect={() => void controller.cancelSignIn()}>
              {A.cancelSignIn}
            </ZbMenuItem>
          )}
        </>
      )}
      <ZbMenuSeparator />
      {help}
      {panel.signedIn && !panel.guest && (
        <>
          <ZbMenuSeparator />
          <ZbMenuItem detail={browserTab ? A.signOutHintTab : null} onSelect={() => void signOut.start()}>
            {A.signOut}
          </ZbMenuItem>
        </>
      )}
    </ZbMenu>
    {signOut.dialog}
    </>
  );
}

export function GuestNotice({ state, controller }: { state: ControllerState; controller: DesktopLocalController }) {
  const r = state.account.guestRefusal;
  if (!r || state.account.status?.authenticated) return null;
  const G = TEXT.account.guest;
  const [title, line] =
    r.kind === "credential_store" ? [G.keyTitle, null] : r.kind === "network" ? [G.networkTitle, G.networkLine] : r.kind === "limit" ? [G.limitTitle, G.limitLine] : [G.otherTitle, G.otherLine];
  return (
    <section className="zb-notice zb-danger" role="alert">
      <strong>{title}</strong>
      {line && <p>{line}</p>}
      <div className="zb-row">
        <button type="button" className="zb-button" onClick={() => void controller.retryGuest()}>
          {G.tryAgain}
        </button>
        <button type="button" className="zb-button" onClick={() => void controller.signIn("launch_card")}>
          {G.signIn}
        </button>
        <button type="button" className="zb-button" onClick={() => void navigator.clipboard?.writeText(`Code: ${r.code}\n${r.text}`).catch(() => {})}>
          {G.copyDetails}
        </button>
      </div>
    </section>
  );
}
