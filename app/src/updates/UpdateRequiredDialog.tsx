// Shown while the running version is no longer supported: it stays until a
// requirement read says otherwise, and keeps focus among its buttons.
import { useEffect, useRef, useState } from "react";
import { TEXT } from "../text/text";
import { ZbDialog } from "../menus/Zb";
import type { DesktopLocalController } from "../shell/controller";
import { errorText } from "../ipc/errors";

type Phase = "ready" | "working" | "failed";

export function UpdateRequiredDialog({ controller, required }: { controller: DesktopLocalController; required: boolean }) {
  const R = TEXT.updateRequired;
  const [phase, setPhase] = useState<Phase>("ready");
  const [failure, setFailure] = useState<string | null>(null);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const buttons = box.current?.querySelectorAll<HTMLButtonElement>("button:not([disabled])");
    buttons?.[buttons.length - 1]?.focus();
  }, [phase, required]);
  if (!required) return null;
  const update = async () => {
    setPhase("working");
    try {
      const s = await controller.checkUpdate("required", true);
      if (!s || !(s.phase === "available" || s.restartRequired)) {
        setFailure(TEXT.updateCard.nothingNewer);
        setPhase("failed");
        return;
      }
      await controller.installUpdate("required");
      setPhase("ready");
    } catch (e) {
      setFailure(`${TEXT.updateCard.didntStart} ${errorText(e)}`);
      setPhase("failed");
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
  return (
    <ZbDialog open onOpenChange={() => {}} title={R.title} description={R.body} alert focusLast className="zb-required">
      <div ref={box} onKeyDown={onKey} className="zb-required-body">
        {phase === "failed" && failure && (
          <p role="alert" className="zb-danger-text">
            {failure}
          </p>
        )}
        <div className="zb-row zb-end">
          <button type="button" className="zb-button" onClick={() => void controller.quit()}>
            {R.quit}
          </button>
          {phase === "working" ? (
            <button type="button" className="zb-button zb-primary" disabled>
              {R.updating}
            </button>
          ) : (
            <button type="button" className="zb-button zb-primary" onClick={() => void update()}>
              {phase === "failed" ? R.tryAgain : R.updateNow}
            </button>
          )}
        </div>
      </div>
    </ZbDialog>
  );
}
