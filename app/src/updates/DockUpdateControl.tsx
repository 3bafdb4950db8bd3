// The update control in the title bar of the editor dock that hosts a
// chat. Pressed during a turn it arms and starts by itself the moment the
// turn ends; pressed again first, it disarms.
import { useEffect, useRef, useState } from "react";
import { TEXT } from "../text/text";
import type { ControllerState, DesktopLocalController } from "../shell/controller";
import { deriveUpdateCard } from "./card";
import { busyChanged, dockControlFace, pressDockControl, type DockControlState } from "./dockControl";
import { updatePromptsShow } from "./firstMessage";
import { checkNotice } from "./presses";

// Busy: a chat is sending. (The game preview is not run from this page.)
export function dockBusy(state: ControllerState): boolean {
  return state.conversation.sendingSessionIds.length > 0;
}

export function DockUpdateControl({ state, controller, now }: { state: ControllerState; controller: DesktopLocalController; now: number }) {
  const T = TEXT.updateCard;
  const [local, setLocal] = useState<DockControlState>("idle");
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  const busy = dockBusy(state);
  const card = deriveUpdateCard(state.update.status, controller.pressMode);

  const start = async () => {
    setLocal("pressing");
    try {
      if (controller.getState().update.status?.phase === "failed") {
        const s = await controller.checkUpdate("card", true);
        if (!s || !(s.phase === "available" || s.restartRequired)) {
          // Its notice, as info.
          const n = s ? checkNotice({ status: s }, controller.pressMode) : null;
          controller.showInfo(n?.message ?? T.nothingNewer, n?.title ?? "");
          return;
        }
      }
      await controller.installUpdate("dock");
    } catch (e) {
      controller.showUpdateFailure(e);
    } finally {
      if (live.current) setLocal("idle");
    }
  };
  const startRef = useRef(start);
  useEffect(() => {
    startRef.current = start;
  });

  // An armed control starts the moment busy ends.
  const wasBusy = useRef(busy);
  useEffect(() => {
    if (wasBusy.current === busy) return;
    wasBusy.current = busy;
    const step = busyChanged(local, busy);
    if (step.start) void startRef.current();
  }, [busy, local]);

  const shows = local !== "idle" || (card !== null && updatePromptsShow(now, card.state === "downloading"));
  if (!shows) return null;
  const pressingTitle = state.update.status?.targetVersion ? T.updatingTo(state.update.status.targetVersion) : T.updatingZembrook;
  const face = dockControlFace(local, card, busy, pressingTitle);
  if (!face) return null;
  return (
    <button
      type="button"
      className="zb-button zb-dock-update"
      title={face.tip || undefined}
      aria-pressed={face.pressed}
      aria-disabled={!face.pressable}
      data-icon={face.icon ?? undefined}
      onClick={() => {
        if (!face.pressable) return;
        const step = pressDockControl(local, busy);
        setLocal(step.next);
        if (step.start) void start();
      }}
    >
      {face.icon === "spinner" && <span className="zb-spinner" aria-hidden />}
      {face.icon === "retry" && <span aria-hidden>↻</span>}
      {face.icon === "download" && <span aria-hidden>↓</span>}
      {face.label}
    </button>
  );
}
