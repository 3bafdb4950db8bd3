// The window-level asks the program sends the app window, read field by
// field: show a screen ("desktop:show_in_window"), and the chat to reopen
// after an update restart. Asks of another shape are dropped.
//
// Today the publishing tools are not on the page, so a "ship" ask is
// dropped with the rest.
import { isChatId, isRecord } from "../ipc/contracts/read";
import { LOCAL_SESSION_ID_PREFIX } from "../controller/turns";

export const SHOW_IN_WINDOW_EVENT = "desktop:show_in_window";

export type ShowInWindow = { screen: "home"; item: string | null } | { screen: "chat"; sessionId: string };


export function readShowInWindow(v: unknown): ShowInWindow | null {
  if (!isRecord(v)) return null;
  if (v.screen === "home") return { screen: "home", item: typeof v.item === "string" && v.item !== "" ? v.item : null };
  if (v.screen === "chat" && isChatId(v.chatId)) return { screen: "chat", sessionId: LOCAL_SESSION_ID_PREFIX + v.chatId };
  return null;
}

// What a "chat" ask does: nothing when the window already shows another
// chat of the same game, else open it here.
export function showChatStep(ask: string, shown: string | null, folderOf: (sessionId: string) => string | null): "open" | "ignore" {
  if (shown === null || shown === ask) return "open";
  const a = folderOf(ask);
  return a !== null && a === folderOf(shown) ? "ignore" : "open";
}

