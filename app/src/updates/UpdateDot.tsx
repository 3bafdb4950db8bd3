// The back control's small dot while an update waits to be pressed; the
// words are for screen readers.
import { TEXT } from "../text/text";
import type { ControllerState, DesktopLocalController } from "../shell/controller";
import { deriveUpdateCard } from "./card";
import { updatePromptsShow } from "./firstMessage";

export function updateDotShows(state: ControllerState, controller: DesktopLocalController, now: number): boolean {
  // A card being pressed is no longer ready.
  if (state.hostMode === "browser-tab" || state.update.pressing > 0 || state.update.restartAwaited) return false;
  const card = deriveUpdateCard(state.update.status, controller.pressMode);
  return card?.state === "ready" && updatePromptsShow(now, false);
}

export function UpdateDot({ state, controller, now }: { state: ControllerState; controller: DesktopLocalController; now: number }) {
  if (!updateDotShows(state, controller, now)) return null;
  return (
    <>
      <span className="zb-update-dot" aria-hidden />
      <span className="zb-hidden">{TEXT.appWindow.updateAvailable}</span>
    </>
  );
}
