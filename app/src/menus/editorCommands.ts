// Named commands from the Godot editor's add-on. They arrive as the window
// event "zembrook:editor-command" {name} (the editor channel raises it from
// the editor's page message); every subscriber of a name on the page gets
// it, and a name not in the list is ignored.
import { useEffect, useRef } from "react";
import { EDITOR_COMMAND_EVENT } from "../host/editorChannel";

export { EDITOR_BINDINGS } from "../text/menus";

export const EDITOR_COMMAND_NAMES = [
  "focusComposer",
  "focusComposerAfterRun",
  "newChat",
  "showChats",
  "stopTurn",
  "pickModel",
  "openSettings",
  "sharePlaytest",
  "openPlaytests",
  "captureGame",
  "openTerminal",
] as const;

export type EditorCommandName = (typeof EDITOR_COMMAND_NAMES)[number];

export function isEditorCommandName(name: unknown): name is EditorCommandName {
  return typeof name === "string" && (EDITOR_COMMAND_NAMES as readonly string[]).includes(name);
}

export function sayEditorCommand(name: EditorCommandName, win: Window = window): void {
  win.dispatchEvent(new CustomEvent(EDITOR_COMMAND_EVENT, { detail: { name } }));
}

export function onEditorCommand(name: EditorCommandName, handler: () => void, win: Window = window): () => void {
  const on = (e: Event) => {
    const detail = (e as CustomEvent<unknown>).detail;
    if (!detail || typeof detail !== "object") return;
    const said = (detail as { name?: unknown }).name;
    if (isEditorCommandName(said) && said === name) handler();
  };
  win.addEventListener(EDITOR_COMMAND_EVENT, on);
  return () => win.removeEventListener(EDITOR_COMMAND_EVENT, on);
}

// Subscribes while mounted; the latest handler runs.
export function useEditorCommand(name: EditorCommandName, handler: () => void): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => onEditorCommand(name, () => latest.current()), [name]);
}
