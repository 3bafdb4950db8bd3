// The wait dialogs' words and clock: which wait shows for what the program
// reports, and the elapsed time as m:ss.
import { TEXT } from "../text/text";

export type WaitKind = "creating" | "dotnet" | "building" | "opening" | "importing" | "starting" | "reloading" | "receiving";
export type WaitView = { title: string; line: string; word: string };

// The opening phases the program reports; anything else is "starting".
export function openingWait(phase: string | null | undefined): WaitKind {
  switch (phase) {
    case "dotnet":
    case "building":
    case "opening":
    case "importing":
      return phase;
    default:
      return "starting";
  }
}

// The program's word that the editor opening a chat's project moved on:
// "starting" is the editor opening, "importing" its first asset import.
// Another chat's report, "ready" and other phases change nothing.
export const EDITOR_HOST_OPENING_EVENT = "desktop:editor_host_opening";

export function editorOpeningWait(payload: unknown, chatId: string | undefined): "opening" | "importing" | null {
  if (!chatId || payload === null || typeof payload !== "object") return null;
  const { chatId: about, phase } = payload as { chatId?: unknown; phase?: unknown };
  if (about !== chatId) return null;
  return phase === "starting" ? "opening" : phase === "importing" ? "importing" : null;
}

// `percent` for the .NET SDK download; `received`/`left` (already sized
// texts) for a received game.
export function waitView(kind: WaitKind, detail: { percent?: number | null; received?: string; left?: string } = {}): WaitView {
  const W = TEXT.firstConversation.wait;
  switch (kind) {
    case "dotnet": {
      const p = detail.percent;
      return { ...W.dotnet, word: typeof p === "number" && Number.isFinite(p) ? W.percent(Math.max(0, Math.min(100, Math.floor(p)))) : W.dotnet.word };
    }
    case "receiving":
      return { title: W.receiving.title, line: W.receiving.line, word: W.receiving.word(detail.received ?? "", detail.left ?? "") };
    default:
      return { ...W[kind] };
  }
}

// Whole seconds since the wait began, as m:ss (minutes are not capped).
export function waitClock(elapsedMs: number): string {
  const s = Math.max(0, Math.floor(elapsedMs / 1000));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}
