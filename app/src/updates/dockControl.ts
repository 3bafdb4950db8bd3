// The dock's update control: idle, armed (wait for the turn or Play to
// end) or pressing. Pure; the dock's title bar drives it.
import { TEXT } from "../text/text";
import type { UpdateCard } from "./card";

export type DockControlState = "idle" | "armed" | "pressing";

export type DockPress = { next: DockControlState; start: boolean };

// A press while pressing does nothing; while armed it disarms; while busy
// it arms; otherwise it starts.
export function pressDockControl(state: DockControlState, busy: boolean): DockPress {
  if (state === "pressing") return { next: "pressing", start: false };
  if (state === "armed") return { next: "idle", start: false };
  if (busy) return { next: "armed", start: false };
  return { next: "pressing", start: true };
}

// An armed control starts by itself the moment busy ends.
export function busyChanged(state: DockControlState, busy: boolean): DockPress {
  if (state === "armed" && !busy) return { next: "pressing", start: true };
  return { next: state, start: false };
}

export type DockFace = { label: string; tip: string; icon: "spinner" | "retry" | "download" | null; pressed: boolean; pressable: boolean } | null;

export function dockControlFace(state: DockControlState, card: UpdateCard | null, busy: boolean, pressingTitle: string): DockFace {
  const D = TEXT.dockUpdate;
  if (state === "pressing" || card?.state === "downloading")
    return { label: state === "pressing" ? pressingTitle : (card?.title ?? pressingTitle), tip: card?.sub ?? "", icon: "spinner", pressed: false, pressable: false };
  if (state === "armed") return { label: D.armed, tip: D.armedTip, icon: null, pressed: true, pressable: true };
  if (!card) return null;
  if (card.state === "failed") return { label: D.tryAgain, tip: card.title, icon: "retry", pressed: false, pressable: true };
  return { label: card.title, tip: busy ? D.whenFree : card.sub, icon: "download", pressed: false, pressable: true };
}
