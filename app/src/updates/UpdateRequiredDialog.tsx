// Shown while the running version is no longer supported: it stays until a
// requirement read says otherwise, and keeps focus among its buttons. The
// download is watched while the dialog shows (one timer, gone with it).
import { useEffect, useRef, useState } from "react";
import { TEXT } from "../text/text";
import { ZbDialog } from "../menus/Zb";
import type { DesktopLocalController } from "../shell/controller";
import type { RequiredFetch } from "../ipc/contracts/update";
import type { RateSample } from "./card";
import { downloadLine, nextFetchPoll, nextSamples, requiredFailure, workingLine, type RequiredFailure } from "./required";

type Phase = "ready" | "waiting" | "working" | "confirm" | "failed";
const DOWNLOAD_PAGE = `https://${TEXT.serviceSite}/download`;

export function UpdateRequiredDialog({ controller, required }: { controller: DesktopLocalController; required: boolean }) {
  if (!required) return null;
  return <RequiredDialog controller={controller} />;
}

function RequiredDialog({ controller }: { controller: DesktopLocalController }) {
  const R = TEXT.updateRequired;
  const [phase, setPhase] = useState<Phase>("ready");
  const [confirmFor, setConfirmFor] = useState<"update" | "quit">("update");
  const [fetch, setFetch] = useState<RequiredFetch | null>(null);
  const [samples, setSamples] = useState<RateSample[]>([]);
  const [failure, setFailure] = useState<RequiredFailure | null>(null);
  const [progress, setProgress] = useState<string | null>(null);
  const [handedOff, setHandedOff] = useState<string | null>(null);
  const answered = useRef(false);
  const waiting = useRef<((f: RequiredFetch) => void) | null>(null);
  const live = useRef(true);
  const box = useRef<HTMLDivElement>(null);

  // The download poll: 1 s while fetching, 5 s otherwise, none once ready.
  useEffect(() => {
    live.current = true;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const poll = () => {
      controller.requiredUpdateFetch().then(
        (f) => {
          if (!live.current) return;
          setFetch(f);
          setSamples((s) => nextSamples(s, f, Date.now()));
          if (f.state !== "fetching") waiting.current?.(f);
          const next = nextFetchPoll(f);
          if (next !== null) timer = setTimeout(poll, next);
        },
        () => {
          if (live.current) timer = setTimeout(poll, nextFetchPoll(null) ?? 0);
        },
      );
    };
    poll();
    return () => {
      live.current = false;
      if (timer) clearTimeout(timer);
    };
  }, [controller]);

  // The last button takes focus at every phase change.
  useEffect(() => {
    const buttons = box.current?.querySelectorAll<HTMLButtonElement>("button:not([disabled])");
    buttons?.[buttons.length - 1]?.focus();
  }, [phase]);

  const start = async (stopTurn: boolean, latest: RequiredFetch | null = fetch) => {
    setFailure(null);
    setHandedOff(null);
    setProgress(workingLine(latest?.state === "ready", controller.getState().update.status));
    setPhase("working");
    try {
      const outcome = await controller.installRequiredUpdate(stopTurn);
      if (!live.current) return;
      if (outcome === "nothing_newer") {
        setFailure(requiredFailure("nothing_newer", null));
        setPhase("failed");
      } else if (outcome === "turn_running") {
        setConfirmFor("update");
        setPhase("confirm");
      } else if (controller.handOffNotice) {
        setHandedOff(controller.handOffNotice);
        setPhase("ready");
      }
    } catch (error) {
      if (!live.current) return;
      setFailure(requiredFailure({ error }, controller.getState().update.status));
      setPhase("failed");
    }
  };

  // While the download is still running the install waits for it: the
  // poll starts it once the fetch stops fetching.
  useEffect(() => {
    waiting.current = phase === "waiting" ? (f) => void start(false, f) : null;
  });

  const update = () => {
    if (!answered.current) {
      answered.current = true;
      void controller.reportEvent("desktop.update_required_answered", { choice: "update" });
    }
    if (fetch?.state === "fetching") {
      setProgress(workingLine(false, controller.getState().update.status));
      setPhase("waiting");
    } else void start(false);
  };

  const quit = async (stopTurn: boolean) => {
    if ((await controller.quitApp(stopTurn)) === "turn_running" && live.current) {
      setConfirmFor("quit");
      setPhase("confirm");
    }
  };

  const onKey = (e: React.KeyboardEvent) => {
    if (e.key === "Tab") {
      const buttons = [...(box.current?.querySelectorAll<HTMLButtonElement>("button:not([disabled])") ?? [])];
      if (!buttons.length) return;
      const i = buttons.indexOf(document.activeElement as HTMLButtonElement);
      const next = e.shiftKey ? (i <= 0 ? buttons.length - 1 : i - 1) : (i + 1) % buttons.length;
      buttons[next].focus();
      e.preventDefault();
    } else if (e.key !== "Enter" && e.key !== " ") {
      e.preventDefault();
    }
    e.stopPropagation();
  };
  // Focus that leaves the dialog comes back to its last button.
  const onBlur = (e: React.FocusEvent) => {
    if (box.current && e.relatedTarget instanceof Node && box.current.contains(e.relatedTarget)) return;
    const buttons = box.current?.querySelectorAll<HTMLButtonElement>("button:not([disabled])");
    const last = buttons?.[buttons.length - 1];
    if (last) setTimeout(() => live.current && last.focus(), 0);
  };

  const line = phase === "ready" || phase === "waiting" ? downloadLine(fetch, samples) : null;
  const busy = phase === "working" || phase === "waiting";
  return (
    <ZbDialog open onOpenChange={() => {}} title={R.title} description={R.body} alert focusLast className="zb-required">
      <div ref={box} onKeyDown={onKey} onBlur={onBlur} className="zb-required-body">
        {line && (
          <div className="zb-muted">
            <p>{line.text}</p>
            {line.progress && <progress aria-label={R.progressLabel} value={line.progress.value} max={line.progress.max} />}
          </div>
        )}
        {busy && progress && (
          <p className="zb-row" aria-live="polite">
            <span className="zb-spinner" aria-hidden />
            {progress}
          </p>
        )}
        {handedOff && phase === "ready" && <p role="status">{handedOff}</p>}
        {phase === "confirm" && <p role="alert">{confirmFor === "update" ? R.confirmUpdate : R.confirmQuit}</p>}
        {phase === "failed" && failure && (
          <div role="alert">
            <p className="zb-danger-text">{failure.line}</p>
            {failure.detail && <p className="zb-muted">{failure.detail}</p>}
          </div>
        )}
        <div className="zb-row zb-end">
          {phase === "confirm" ? (
            <>
              <button type="button" className="zb-button" onClick={() => setPhase("ready")}>
                {R.cancel}
              </button>
              <button type="button" className="zb-button zb-primary" onClick={() => (confirmFor === "update" ? void start(true) : void quit(true))}>
                {confirmFor === "update" ? R.updateNow : R.quit}
              </button>
            </>
          ) : (
            <>
              <button type="button" className="zb-button" onClick={() => void quit(false)}>
                {R.quit}
              </button>
              {phase === "failed" && (
                <button
                  type="button"
                  className="zb-button"
                  onClick={() => void controller.openExternal(DOWNLOAD_PAGE)}
                >
                  {R.download}
                </button>
              )}
              {busy ? (
                <button type="button" className="zb-button zb-primary" disabled>
                  {R.updating}
                </button>
              ) : (
                <button type="button" className="zb-button zb-primary" onClick={update}>
                  {phase === "failed" ? R.tryAgain : R.updateNow}
                </button>
              )}
            </>
          )}
        </div>
      </div>
    </ZbDialog>
  );
}
