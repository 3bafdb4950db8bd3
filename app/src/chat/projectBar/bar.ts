// Rules of the project bar under the composer: its label, the brief's
// progress, the parent folder shown beside the name, and which menu items
// this host offers, in order.
import { TEXT } from "../../text/text";
import { errorCode, errorText } from "../../ipc/errors";
import { parentFolder } from "../../newProject/intake";
import { resumeLine, type Platform } from "../../shell/reportCopy";
import type { ExternalEditor } from "../../ipc/contracts/settings";

const P = TEXT.projectBar;
const T = TEXT.chatTools;

export type HostKind = "app-window" | "editor-dock" | "browser-tab";
export type BriefProgress = { done: number; total: number };
export type ProjectMenuItem =
  | "open_godot"
  | "show_folder"
  | "open_code_editor"
  | "open_terminal"
  | "continue_in_terminal"
  | "move_chat_to_window"
  | "move_chat_to_editor"
  | "transcript_view"
  | "open_project"
  | "close_project"
  | "uninstall_zembrook";

// The parent folder beside the name is cut to this many characters.
export const PARENT_SHOWN_MAX = 28;

export function projectName(folderPath: string): string {
  return folderPath.replace(/[\\/]+$/, "").split(/[\\/]/).pop() || folderPath;
}

export function projectBarLabel(name: string, multiplayer: boolean): string {
  return P.actions(name, multiplayer);
}

// A brief with steps shows "<done>/<total>"; a count that cannot be right
// (no steps, more done than there are, not whole) shows nothing.
export function briefProgressText(p: BriefProgress | null): { short: string; spoken: string } | null {
  if (!p || !Number.isSafeInteger(p.done) || !Number.isSafeInteger(p.total)) return null;
  if (p.total < 1 || p.done < 0 || p.done > p.total) return null;
  return { short: P.briefShort(p.done, p.total), spoken: P.briefSpoken(p.done, p.total) };
}

const chars = (s: string) => Array.from(s).length;

// The folder the project sits in, cut from the front to `max` characters:
// whole trailing folders are kept behind "…", and a single folder longer
// than that keeps its end. A path with no parent shows nothing.
export function shortParentFolder(folderPath: string, max = PARENT_SHOWN_MAX): string {
  const trimmed = folderPath.length > 1 ? folderPath.replace(/[\\/]+$/, "") : folderPath;
  const parent = parentFolder(trimmed);
  if (parent === trimmed || trimmed === "") return "";
  if (chars(parent) <= max) return parent;
  const sep = parent.includes("\\") ? "\\" : "/";
  const segs = parent.split(/[\\/]+/).filter((s) => s !== "");
  let kept = segs.pop() ?? "";
  for (let next = segs.pop(); next !== undefined && chars(`…${sep}${next}${sep}${kept}`) <= max; next = segs.pop()) kept = `${next}${sep}${kept}`;
  const out = `…${sep}${kept}`;
  return chars(out) <= max ? out : `…${Array.from(kept).slice(-(max - 1)).join("")}`;
}

// The menu's groups, in order, holding only what this host can do. Outside
// the browser tab a project with a folder opens in the user's own Godot, in
// the file manager, the code editor and a terminal; a Claude Code chat can
// go on in a terminal; the editor's chat moves between the dock and the
// window. The transcript view is everyone's; opening another project,
// closing this one and uninstalling Zembrook from it (the editor must be
// closed for it) are the app window's.
export type MenuOffer = { host: HostKind; hasFolder: boolean; canResume?: boolean; move?: "window" | "editor" | null };

export function projectMenuGroups({ host, hasFolder, canResume = false, move = null }: MenuOffer): ProjectMenuItem[][] {
  const outside = host !== "browser-tab" && hasFolder;
  const tools: ProjectMenuItem[] = outside ? ["open_godot", "show_folder", "open_code_editor", "open_terminal"] : [];
  if (outside && canResume) tools.push("continue_in_terminal");
  if (move === "window" && host === "editor-dock") tools.push("move_chat_to_window");
  if (move === "editor" && host === "app-window") tools.push("move_chat_to_editor");
  const groups: ProjectMenuItem[][] = [tools, ["transcript_view"], host === "app-window" ? ["open_project", "close_project", ...(hasFolder ? (["uninstall_zembrook"] as const) : [])] : []];
  return groups.filter((g) => g.length > 0);
}

// Where the editor's chat can move from this page: the dock offers the
// window, the window offers the dock, only for the chat the editor hosts
// and only on the side that shows it now.
export function moveOffer(host: HostKind, chatId: string, editor: { chatId: string | null; host: "dock" | "window" | null }): "window" | "editor" | null {
  if (editor.chatId !== chatId) return null;
  if (host === "editor-dock" && editor.host === "dock") return "window";
  if (host === "app-window" && editor.host === "window") return "editor";
  return null;
}

// A Claude Code chat with its Claude session and a folder goes on in a
// terminal from the line this copies; the line's own shape checks keep
// anything but a UUID out of the shell.
export function claudeResumeLine(chat: { modelKey: string | null; appServerThreadId: string | null; folderPath: string }, platform: Platform): string | null {
  const key = chat.modelKey ?? "";
  if (key !== "claude-code" && !key.startsWith("claude-code:")) return null;
  if (!chat.appServerThreadId || !chat.folderPath) return null;
  return resumeLine(chat.folderPath, chat.appServerThreadId, platform);
}

export function revealLabel(platform: Platform): string {
  return platform === "mac" ? T.revealMac : platform === "windows" ? T.revealWindows : T.revealLinux;
}

// What a refused reveal says.
export function revealFailureMessage(error: unknown, platform: Platform): string {
  if (errorText(error).startsWith("reveal_path_missing") || errorCode(error) === "reveal_path_missing") return T.revealFailed.missing;
  if (platform === "mac") return T.revealFailed.other(T.revealFailed.finder);
  if (platform === "windows") return T.revealFailed.other(T.revealFailed.explorer);
  return T.revealFailed.linux;
}

// What a refused terminal says, by the program's code.
export function terminalFailure(error: unknown): string {
  switch (errorCode(error)) {
    case "terminal_path_missing":
      return T.terminalFailed.missing;
    case "terminal_not_found":
      return T.terminalFailed.notFound;
    default:
      return T.terminalFailed.failed;
  }
}

// The code editor in effect, by name: the editor table's, or a custom
// program's file name without folders and without a final exe, cmd or bat.
export function editorDisplayName(e: ExternalEditor): string {
  if (e.kind !== "custom") return TEXT.desktopSettings.developer.editors[e.kind];
  const file = e.path.split(/[\\/]/).pop() ?? "";
  return file.replace(/\.(exe|cmd|bat)$/i, "") || e.path;
}

// The code-editor row from the developer tools status: "reading" until the
// read answers; a read that failed leaves the row plain, so the program's
// own refusal says what is wrong.
export type EditorStatus = { kind: "reading" } | { kind: "unknown" } | { kind: "known"; effective: ExternalEditor };

export function codeEditorRow(status: EditorStatus): { label: string; name: string | null; disabled: string | null } {
  if (status.kind === "reading") return { label: P.openInCodeEditor, name: null, disabled: T.lookingForEditor };
  if (status.kind === "unknown") return { label: P.openInCodeEditor, name: null, disabled: null };
  if (status.effective.kind === "godot") return { label: P.openInCodeEditor, name: null, disabled: T.noEditor };
  const name = editorDisplayName(status.effective);
  return { label: P.openInEditorNamed(name), name, disabled: null };
}

// What a refused "open in code editor" says, by the program's code.
export function codeEditorFailure(error: unknown, editor: string | null): string {
  const name = editor ?? P.codeEditor;
  const F = P.codeEditorFailure;
  switch (errorCode(error)) {
    case "code_editor_path_missing":
    case "code_editor_file_missing":
      return F.missing;
    case "code_editor_not_found":
      return F.notFound(name);
    case "code_editor_is_godot":
      return F.isGodot;
    default:
      return F.failed(name);
  }
}
