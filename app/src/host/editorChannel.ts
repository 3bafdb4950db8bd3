// The page's messages to the Godot editor's add-on, and the editor's page
// messages that reach a page outside the editor.
import "./globals";
import { isInEditor } from "./host";

export type EditorKey = { key: "F5" | "F6" | "F8" | "S" | "P"; ctrl: boolean; shift: boolean; alt: boolean };

export type EditorMessage =
  | { editorStateAsked: true }
  | { editorKey: EditorKey }
  | { zoom: "in" | "out" | "reset" }
  | { keyboardLost: true }
  | { focusEditor: true }
  | { openInEditor: { path: string; line?: number } }
  | { gameStarting: { line: string } }
  | { showScreen: { name: string } };

export type EditorChannel = { send(message: EditorMessage): void };

// In the editor the add-on reads window.ipc; in the app window the channel
// exists only while the window hosts the editor's chat, through the command
// `send_to_editor`.
let windowHostsEditorChat: ((message: string) => void) | null = null;

export function setWindowEditorChannel(send: ((message: string) => void) | null): void {
  windowHostsEditorChat = send;
}

export function editorChannel(win: Window = window): EditorChannel | null {
  if (isInEditor(win)) {
    const ipc = win.ipc;
    if (!ipc || typeof ipc.postMessage !== "function") return null;
    return { send: (message) => ipc.postMessage(JSON.stringify(message)) };
  }
  const send = windowHostsEditorChat;
  if (!send) return null;
  return { send: (message) => send(JSON.stringify(message)) };
}

// The key of an editor shortcut, or null.
export function editorShortcut(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">): EditorKey["key"] | null {
  if (event.key === "F5" || event.key === "F6" || event.key === "F8") return event.key;
  const mod = event.ctrlKey || event.metaKey;
  if (!mod || event.altKey) return null;
  const key = event.key.toLowerCase();
  if (key === "s" && !event.shiftKey) return "S";
  if (key === "p" && event.shiftKey) return "P";
  return null;
}

export const EDITOR_SCREEN_EVENT = "zembrook:editor-screen";
export const EDITOR_SELECTION_EVENT = "zembrook:editor-selection";
export const GAME_STALE_EVENT = "zembrook:game-stale";
export const OPEN_PATH_EVENT = "zembrook:open-path";
export const EDITOR_COMMAND_EVENT = "zembrook:editor-command";

function send(win: Window, name: string, detail: unknown) {
  win.dispatchEvent(new CustomEvent(name, { detail }));
}

// Applies one editor page message (the text of the event
// `desktop:editor_page_message`); returns whether it was one of the known forms.
export function applyEditorPageMessage(text: unknown, win: Window = window): boolean {
  if (typeof text !== "string") return false;
  let message: unknown;
  try {
    message = JSON.parse(text);
  } catch {
    return false;
  }
  if (!message || typeof message !== "object" || Array.isArray(message)) return false;
  const m = message as Record<string, unknown>;
  if ("editorCommand" in m) {
    const c = m.editorCommand as { name?: unknown } | null;
    if (!c || typeof c.name !== "string") return false;
    send(win, EDITOR_COMMAND_EVENT, { name: c.name });
    return true;
  }
  if ("editorSelection" in m) {
    const s = m.editorSelection;
    if (s !== null && (typeof s !== "object" || Array.isArray(s))) return false;
    win.__ZEMBROOK_EDITOR_SELECTION__ = s;
    send(win, EDITOR_SELECTION_EVENT, s);
    return true;
  }
  if ("editorScreen" in m) {
    const s = m.editorScreen;
    if (typeof s !== "string" || s === "") return false;
    win.__ZEMBROOK_EDITOR_SCREEN__ = s;
    send(win, EDITOR_SCREEN_EVENT, s);
    return true;
  }
  if ("gameStale" in m) {
    if (typeof m.gameStale !== "boolean") return false;
    win.__ZEMBROOK_GAME_STALE__ = m.gameStale;
    send(win, GAME_STALE_EVENT, m.gameStale);
    return true;
  }
  if ("openPath" in m) {
    const o = m.openPath as { path?: unknown; line?: unknown } | null;
    if (!o || typeof o.path !== "string") return false;
    const line = typeof o.line === "number" && Number.isFinite(o.line) && o.line > 0 ? o.line : null;
    send(win, OPEN_PATH_EVENT, { path: o.path, line });
    return true;
  }
  return false;
}

// When the chat leaves the window, the editor's state goes with it.
export function clearEditorPageState(win: Window = window): void {
  delete win.__ZEMBROOK_EDITOR_SCREEN__;
  delete win.__ZEMBROOK_EDITOR_SELECTION__;
  delete win.__ZEMBROOK_GAME_STALE__;
  send(win, EDITOR_SCREEN_EVENT, null);
  send(win, EDITOR_SELECTION_EVENT, null);
  send(win, GAME_STALE_EVENT, null);
}
