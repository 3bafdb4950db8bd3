// Keys, mouse buttons and drops that belong to a browser, not to a desktop
// program: swallowed outside the browser tab, or handed to the editor.
import { editorChannel, editorShortcut, type EditorChannel } from "./editorChannel";
import { isEditorDock } from "./host";

const KEYBOARD_LOST_MS = 2000;

type KeyLike = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">;

export function isBrowserKey(e: KeyLike): boolean {
  if (e.key === "F3" || e.key === "F5" || e.key === "F7") return true;
  if (e.key === "BrowserBack" || e.key === "BrowserForward" || e.key === "BrowserRefresh") return true;
  const mod = e.ctrlKey || e.metaKey;
  if (e.altKey && !mod && (e.key === "ArrowLeft" || e.key === "ArrowRight")) return true;
  if (mod && !e.altKey && ["r", "p", "f", "g", "s", "o", "u"].includes(e.key.toLowerCase())) return true;
  return false;
}

export function dockZoom(e: KeyLike): "in" | "out" | "reset" | null {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return null;
  if (e.key === "=" || e.key === "+") return "in";
  if (e.key === "-" || e.key === "_") return "out";
  if (e.key === "0") return "reset";
  return null;
}

function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest("input, textarea, [contenteditable=''], [contenteditable='true']")) return true;
  return target instanceof HTMLElement && target.isContentEditable;
}

function insideSelection(win: Window, target: EventTarget | null): boolean {
  const selection = win.getSelection();
  if (!selection || selection.isCollapsed || !(target instanceof Node)) return false;
  for (let i = 0; i < selection.rangeCount; i++) {
    if (selection.getRangeAt(i).intersectsNode(target)) return true;
  }
  return false;
}

export type ChromeOptions = {
  browserTab: boolean;
  channel?: () => EditorChannel | null;
  now?: () => number;
};

export function installHostChrome(win: Window, options: ChromeOptions): () => void {
  const channel = options.channel ?? (() => editorChannel(win));
  const now = options.now ?? (() => Date.now());
  const dock = isEditorDock(win);
  let lastInputKeyAt = -Infinity;
  let lastPointerAt = -Infinity;

  const onKey = (e: KeyboardEvent) => {
    const ch = channel();
    if (dock && isEditable(e.target)) lastInputKeyAt = now();
    const shortcut = editorShortcut(e);
    if (ch && shortcut) {
      e.preventDefault();
      e.stopPropagation();
      if (!e.repeat) {
        ch.send({ editorKey: { key: shortcut, ctrl: e.ctrlKey || e.metaKey, shift: e.shiftKey, alt: e.altKey } });
      }
      return;
    }
    if (dock && ch) {
      const zoom = dockZoom(e);
      if (zoom) {
        e.preventDefault();
        e.stopPropagation();
        if (!e.repeat) ch.send({ zoom });
        return;
      }
    }
    // The browser's own action is blocked, but the key still reaches the
    // page: the shell binds Ctrl+O, Ctrl+F, Ctrl+Shift+P and F5 itself.
    if (!options.browserTab && isBrowserKey(e)) e.preventDefault();
  };
  const onMouse = (e: MouseEvent) => {
    lastPointerAt = now();
    if (!options.browserTab && (e.button === 3 || e.button === 4)) {
      e.preventDefault();
      e.stopPropagation();
    }
  };
  const onContextMenu = (e: MouseEvent) => {
    if (options.browserTab) return;
    if (isEditable(e.target) || insideSelection(win, e.target)) return;
    e.preventDefault();
  };
  // A drop that nothing on the page took would otherwise navigate away.
  const onDrag = (e: DragEvent) => {
    if (e.defaultPrevented) return;
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = "none";
  };
  const onBlur = () => {
    if (!dock) return;
    const ch = channel();
    const t = now();
    const active = win.document.activeElement;
    if (ch && t - lastInputKeyAt <= KEYBOARD_LOST_MS && t - lastPointerAt > KEYBOARD_LOST_MS && isEditable(active)) {
      ch.send({ keyboardLost: true });
    }
  };

  win.addEventListener("keydown", onKey, true);
  win.addEventListener("mousedown", onMouse, true);
  win.addEventListener("mouseup", onMouse, true);
  win.addEventListener("auxclick", onMouse, true);
  win.addEventListener("pointerdown", onMouse, true);
  win.addEventListener("contextmenu", onContextMenu);
  win.addEventListener("dragover", onDrag);
  win.addEventListener("drop", onDrag);
  win.addEventListener("blur", onBlur);
  return () => {
    win.removeEventListener("keydown", onKey, true);
    win.removeEventListener("mousedown", onMouse, true);
    win.removeEventListener("mouseup", onMouse, true);
    win.removeEventListener("auxclick", onMouse, true);
    win.removeEventListener("pointerdown", onMouse, true);
    win.removeEventListener("contextmenu", onContextMenu);
    win.removeEventListener("dragover", onDrag);
    win.removeEventListener("drop", onDrag);
    win.removeEventListener("blur", onBlur);
  };
}
