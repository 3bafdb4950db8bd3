// The gate card shown while a sign-in attempt runs, failed or is offline.
import { useEffect, useRef } from "react";
import { TEXT } from "../text/text";
import type { DesktopLocalController } from "../shell/controller";
import type { Presentation } from "./presentation";
import type { SessionPresentation } from "./rules";
import { signInFailureSentence } from "./rules";

function copy(text: string) {
  void navigator.clipboard?.writeText(text).catch(() => {});
}

export function GateCard({
  controller,
  presentation,
  session,
  browserTab = false,
  kept = null,
}: {
  controller: DesktopLocalController;
  presentation: Presentation;
  session: SessionPresentation;
  browserTab?: boolean;
  // At rest after the person's first message, which waits for the sign-in:
  // "Not now" puts the card away.
  kept?: { notNow: () => void } | null;
}) {
  const S = TEXT.signIn;
  const T = S.tab;
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    ref.current?.focus();
  }, [presentation.state]);
  const cancel = () => void controller.cancelSignIn();
  const signIn = () => void controller.signIn();
  let heading: string;
  let support: string | null = null;
  let main: React.ReactNode;
  let other: React.ReactNode = null;
  let cancellable = false;
  switch (presentation.state) {
    case "awaiting-browser":
      heading = browserTab ? S.continueInTab : S.continueInBrowser;
      support = browserTab ? T.supportAwaiting : presentation.userCode ? S.enterCode : S.finishInBrowser;
      main = (
        <p role="status" className="zb-gate-status">
          <span className="zb-spinner" aria-hidden /> {browserTab ? T.waiting : S.waitingForBrowser}
        </p>
      );
      cancellable = true;
      other = (
        <>
          {presentation.authorizeUrl && (
            <button type="button" className="zb-button" onClick={() => copy(presentation.authorizeUrl!)}>
              {S.copyLink}
            </button>
          )}
          <button type="button" className="zb-button" onClick={signIn}>
            {S.tryAgain}
          </button>
          <button type="button" className="zb-button" onClick={cancel}>
            {S.cancel}
          </button>
        </>
      );
      break;
    case "completing":
      heading = S.signingIn;
      main = <span className="zb-spinner" aria-label={S.signingIn} role="status" />;
      break;
    case "failed":
      heading = S.didntFinish;
      support = signInFailureSentence(presentation.failureCode, browserTab);
      main = (
        <button type="button" className="zb-button zb-primary" onClick={signIn}>
          {S.tryAgain}
        </button>
      );
      other = (
        <button type="button" className="zb-button" onClick={() => copy(S.detailsText(presentation.failureCode ?? "", presentation.failureDetail ?? ""))}>
          {S.copyDetails}
        </button>
      );
      break;
    case "offline":
    case "offline-attempt":
      heading = S.offline;
      support = S.needsNetwork;
      main = (
        <button type="button" className="zb-button zb-primary" disabled>
          {S.signIn}
        </button>
      );
      cancellable = presentation.state === "offline-attempt";
      if (cancellable)
        other = (
          <button type="button" className="zb-button" onClick={cancel}>
            {S.cancel}
          </button>
        );
      break;
    default:
      if (session.kind === "account_session_expired") {
        heading = S.sessionExpired;
        support = S.signInAgainLine;
        main = (
          <button type="button" className="zb-button zb-primary" onClick={signIn}>
            {S.signInAgain}
          </button>
        );
      } else if (kept) {
        heading = S.signInToContinue;
        support = browserTab ? T.keptLine : S.keptLine;
        main = (
          <button type="button" className="zb-button zb-primary" onClick={signIn}>
            {browserTab ? T.continue : S.continueInBrowser}
          </button>
        );
        other = (
          <button type="button" className="zb-button" onClick={kept.notNow}>
            {S.notNow}
          </button>
        );
      } else {
        heading = S.createAccountTitle;
        support = S.createAccountLine;
        main = (
          <button type="button" className="zb-button zb-primary" onClick={signIn}>
            {S.createAccount}
          </button>
        );
      }
  }
  return (
    <div
      className="zb-gate"
      role="region"
      aria-label={heading}
      tabIndex={-1}
      ref={ref}
      onKeyDown={(e) => {
        if (e.key === "Escape" && cancellable) {
          e.preventDefault();
          cancel();
        }
      }}
    >
      <div className="zb-gate-mark">
        <img src="/logo/zembrook-brandmark.png" alt="" />
      </div>
      <h1 className="zb-gate-heading">{heading}</h1>
      {support && <p className="zb-gate-support">{support}</p>}
      {presentation.state === "awaiting-browser" && presentation.userCode && (
        <div className="zb-gate-code">
          <span>{S.yourCode}</span>
          <strong aria-label={S.spokenCode(presentation.userCode)}>{presentation.userCode}</strong>
          <button type="button" className="zb-button" onClick={() => copy(presentation.userCode!)}>
            {S.copyCode}
          </button>
        </div>
      )}
      <div className="zb-gate-actions">
        {main}
        {other}
      </div>
      <p className="zb-gate-meta">
        <span className="zb-dot" aria-hidden /> {browserTab ? T.meta : S.meta}
      </p>
    </div>
  );
}
