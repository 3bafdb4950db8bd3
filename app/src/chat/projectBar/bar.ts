// Rules of the project bar under the composer: its label, the brief's
// progress, the parent folder shown beside the name, and which menu items
// this host offers, in order.
import { TEXT } from "../../text/text";
import { errorCode } from "../../ipc/errors";
import { parentFolder } from "../../newProject/intake";

const P = TEXT.projectBar;

export type HostKind = "app-window" | "editor-dock" | "browser-tab";
export type BriefProgress = { done: number; total: number };
export type ProjectMenuItem = "open_code_editor" | "open_project" | "close_project" | "uninstall_zembrook";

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

// The menu's groups, in order, holding only what this host can do: the code
// editor opens the folder outside the browser tab; opening another project
// and closing this one are the app window's, and so is uninstalling Zembrook
// from the project (the editor must be closed for it).
export function projectMenuGroups(host: HostKind, hasFolder: boolean): ProjectMenuItem[][] {
  const groups: ProjectMenuItem[][] = [
    host !== "browser-tab" && hasFolder ? ["open_code_editor"] : [],
    host === "app-window" ? ["open_project", "close_project", ...(hasFolder ? (["uninstall_zembrook"] as const) : [])] : [],
  ];
  return groups.filter((g) => g.length > 0);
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
