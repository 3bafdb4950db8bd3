// The notice the program sends when the hosted editor closed, read field
// by field; values of another shape are dropped, never half-applied.
import { isRecord } from "./read";

const CLOSED_BY = ["projects", "new_game", "switch", "chat", "uninstall", "other", "project_list"] as const;
export type ClosedBy = (typeof CLOSED_BY)[number];

export type EditorClosed = {
  chatId: string | null;
  exitCode: number | null;
  terminatedByApp: boolean;
  turnRunning: boolean;
  cancelled: boolean;
  reopen: boolean;
  asChat: boolean;
  uninstall: boolean;
  windowVisible: boolean;
  closedBy: ClosedBy | null;
  handedBack: { nextSteps: unknown; playWhenDone: boolean; played: boolean } | null;
};

// Null for a payload that is not a record.
export function readEditorClosed(v: unknown): EditorClosed | null {
  if (!isRecord(v)) return null;
  const hb = v.handedBack;
  return {
    chatId: typeof v.chatId === "string" && v.chatId !== "" ? v.chatId : null,
    exitCode: typeof v.exitCode === "number" && Number.isFinite(v.exitCode) ? v.exitCode : null,
    terminatedByApp: v.terminatedByApp === true,
    turnRunning: v.turnRunning === true,
    cancelled: v.cancelled === true,
    reopen: v.reopen === true,
    asChat: v.asChat === true,
    uninstall: v.uninstall === true,
    windowVisible: v.windowVisible === true,
    closedBy: CLOSED_BY.find((c) => c === v.closedBy) ?? null,
    handedBack: isRecord(hb) ? { nextSteps: hb.nextSteps ?? null, playWhenDone: hb.playWhenDone === true, played: hb.played === true } : null,
  };
}
