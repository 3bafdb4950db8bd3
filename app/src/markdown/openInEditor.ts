// Opening a project file named in a reply: in the Godot editor through its
// channel, or in the user's outside code editor.
import { editorChannel } from "../host/editorChannel";
import { TEXT } from "../text/text";
import { isSceneOrResource, projectFilePath } from "./links";

export type OutsideEditor = { name: string; open: (fullPath: string, line: number | null) => Promise<void> } | null;

type State = { folder: string | null; outside: OutsideEditor; scriptEditorIsGodot: boolean };
const state: State = { folder: null, outside: null, scriptEditorIsGodot: true };

// The page's current project folder; set by the chat screen.
export function setOpenFileProject(folder: string | null): void {
  state.folder = folder;
}

// Which code editor is in effect; set from the developer tools status.
export function setOpenFileEditor(outside: OutsideEditor): void {
  state.outside = outside;
  state.scriptEditorIsGodot = outside === null;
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

export async function openInEditor(path: string, line: number | null): Promise<void> {
  if (goesOutside(path) && state.outside && state.folder !== null) {
    await state.outside.open(projectFilePath(state.folder, path), line);
    return;
  }
  editorChannel()?.send({ openInEditor: { path, line } });
}
