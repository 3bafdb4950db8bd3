// The words of a turn's files: file paths split for display, author
// groups, read counts and the sentences of revert failures.
import { errorCode, errorText } from "../../ipc/errors";
import { TEXT } from "../../text/text";
import type { ChangedFile } from "../../ipc/contracts/turnFiles";
import type { Message } from "../../ipc/contracts/snapshot";

const F = TEXT.director.files;

export const RECEIPT_FILES_SHOWN = 3;
export const DETAILED_RECEIPTS = 5;

export function splitPath(path: string): { folder: string; name: string } {
  const i = path.lastIndexOf("/");
  return i < 0 ? { folder: "", name: path } : { folder: path.slice(0, i + 1), name: path.slice(i + 1) };
}

export type FileGroup = { name: string | null; files: ChangedFile[] };

// One group per author when more than one changed files; the director
// (an empty name or none) first as "Changed by the turn".
export function groupByAuthor(files: readonly ChangedFile[]): FileGroup[] {
  const byName = new Map<string, ChangedFile[]>();
  for (const f of files) {
    const names = f.by.length ? f.by : [""];
    for (const n of new Set(names)) byName.set(n, [...(byName.get(n) ?? []), f]);
  }
  if (byName.size <= 1) return [{ name: null, files: [...files] }];
  const keys = [...byName.keys()].sort((a, b) => (a === "" ? -1 : b === "" ? 1 : a.localeCompare(b)));
  return keys.map((k) => ({ name: k === "" ? F.byTurn : k, files: byName.get(k)! }));
}

// Read steps of the turn that ended with `replyId`: tools whose bare name
// holds "read" as a word, between the last user message and the reply.
export function readStepCount(messages: readonly Message[], replyId: string): number {
  const end = messages.findIndex((m) => m.id === replyId);
  if (end < 0) return 0;
  let n = 0;
  for (let i = end - 1; i >= 0 && messages[i].role !== "user"; i--) {
    const c = messages[i].content;
    if (!c.startsWith("ZEMBROOK_ACTION:")) continue;
    try {
      const tool = (JSON.parse(c.slice("ZEMBROOK_ACTION:".length)) as { tool?: unknown }).tool;
      const bare = typeof tool === "string" ? (tool.split(/__|[.:/]/).pop() ?? "") : "";
      if (/(^|[^a-z])read([^a-z]|$)/i.test(bare.replace(/([a-z])([A-Z])/g, "$1 $2"))) n++;
    } catch {
      // A broken line is no step.
    }
  }
  return n;
}

export function fileRevertFailure(e: unknown): string {
  const text = errorText(e);
  if (text.startsWith("turn_file_not_kept:") || errorCode(e) === "turn_file_not_kept") return F.fileErrors.turn_file_not_kept;
  const code = errorCode(e) ?? "";
  return F.fileErrors[code] ?? F.generic(text);
}

export function turnRevertFailure(e: unknown, redo: boolean): string {
  const code = errorCode(e) ?? "";
  if (code === "turn_undo_turn_running") return redo ? F.turnErrors.redoRunning : F.turnErrors.revertRunning;
  return F.turnErrors[code] ?? F.generic(errorText(e));
}

export function hunkRevertFailure(e: unknown): string {
  const code = errorCode(e) ?? "";
  return TEXT.director.review.hunkErrors[code] ?? fileRevertFailure(e);
}
