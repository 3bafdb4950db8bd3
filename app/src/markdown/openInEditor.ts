// Opening a project file named in a reply: in the Godot editor through its
// channel, or in the user's outside code editor. The chat screen says which
// project folder is current and which code editor is in effect
// (`useOpenFileTarget`); the editor's own "open this path" asks arrive as
// window events and go through the same steps (`listenForOpenPath`).
import { useEffect, useSyncExternalStore } from "react";
import { editorChannel, OPEN_PATH_EVENT } from "../host/editorChannel";
import { TEXT } from "../text/text";
import { isSceneOrResource, projectFilePath } from "./links";

export type OutsideEditor = { name: string; open: (fullPath: string, line: number | null) => Promise<void> } | null;

type State = { folder: string | null; outside: OutsideEditor; scriptEditorIsGodot: boolean; failed: ((error: unknown, editor: string) => void) | null };
const state: State = { folder: null, outside: null, scriptEditorIsGodot: true, failed: null };

// Replies drawn before the folder or editor was known draw their file links
// again when either changes.
let version = 0;
const listeners = new Set<() => void>();
function changed(): void {
  version += 1;
  for (const l of listeners) l();
}
function subscribe(l: () => void): () => void {
  listeners.add(l);
  return () => listeners.delete(l);
}
export function useOpenFileVersion(): number {
  return useSyncExternalStore(subscribe, () => version, () => version);
}

// The page's current project folder; set by the chat screen.
export function setOpenFileProject(folder: string | null): void {
  const next = folder === "" ? null : folder;
  if (next === state.folder) return;
  state.folder = next;
  changed();
}

// Which code editor is in effect; set from the developer tools status.
export function setOpenFileEditor(outside: OutsideEditor): void {
  if (outside === null && state.outside === null) return;
  const renamed = outside?.name !== state.outside?.name;
  state.outside = outside;
  state.scriptEditorIsGodot = outside === null;
  if (renamed) changed();
}

// Shows a failed outside open (the code-editor failure of the project bar).
export function setOpenFileFailure(failed: ((error: unknown, editor: string) => void) | null): void {
  state.failed = failed;
}

export function canOpenInEditor(): boolean {
  return editorChannel() !== null || (state.folder !== null && !state.scriptEditorIsGodot);
}

function goesOutside(path: string): boolean {
  if (!state.outside || state.folder === null) return false;
  return !(isSceneOrResource(path) && editorChannel() !== null);
}

export function openTarget(path: string): string {
  if (isSceneOrResource(path)) {
    if (!state.outside || editorChannel() !== null) return TEXT.markdown.godotEditor;
    return state.outside.name;
  }
  return state.outside ? state.outside.name : TEXT.markdown.scriptEditor;
}

export function openFileLabel(path: string, line: number | null): string {
  return TEXT.markdown.openIn(openTarget(path), line ?? undefined);
}

export function openFileNamedLabel(name: string, path: string, line: number | null): string {
  return TEXT.markdown.openNamedIn(name, openTarget(path), line ?? undefined);
}

// An outside open that fails is shown here and does not reject.
export async function openInEditor(path: string, line: number | null): Promise<void> {
  const outside = state.outside;
  if (goesOutside(path) && outside && state.folder !== null) {
    try {
      await outside.open(projectFilePath(state.folder, path), line);
    } catch (e) {
      state.failed?.(e, outside.name);
    }
    return;
  }
  editorChannel()?.send({ openInEditor: line === null ? { path } : { path, line } });
}

// The editor asking the page to open a path.
export function listenForOpenPath(win: Window = window): () => void {
  const on = (e: Event) => {
    const d = (e as CustomEvent<{ path?: unknown; line?: unknown }>).detail;
    if (!d || typeof d.path !== "string") return;
    void openInEditor(d.path, typeof d.line === "number" ? d.line : null);
  };
  win.addEventListener(OPEN_PATH_EVENT, on);
  return () => win.removeEventListener(OPEN_PATH_EVENT, on);
}

// The chat screen's half: its folder, the code editor in effect (null when
// it is Godot's Script editor or unknown) and how a failure shows. With two
// chats on screen the one that set it last holds; when it goes, the other's
// comes back.
type Target = { folder: string | null; outside: OutsideEditor; failed: (error: unknown, editor: string) => void };
const targets: Target[] = [];

function applyTop(): void {
  const top = targets.at(-1) ?? null;
  setOpenFileProject(top?.folder ?? null);
  setOpenFileEditor(top?.outside ?? null);
  setOpenFileFailure(top?.failed ?? null);
}

export function useOpenFileTarget(folder: string | null, editorName: string | null, open: (project: string, fullPath: string, line: number | null) => Promise<void>, failed: (error: unknown, editor: string) => void): void {
  useEffect(() => {
    const target: Target = { folder, outside: folder !== null && editorName !== null ? { name: editorName, open: (fullPath, line) => open(folder, fullPath, line) } : null, failed };
    targets.push(target);
    applyTop();
    return () => {
      targets.splice(targets.indexOf(target), 1);
      applyTop();
    };
    // The callbacks ride along; folder and editor decide.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [folder, editorName]);
}
