// What a turn did to the project's files: the chat's turn summaries, a
// turn's changed files and one file's two versions. Entries of the wrong
// shape are skipped; an answer of the wrong kind is refused.
import { fail, isRecord, isWhole } from "./read";

export type TurnSummary = { turn: string; files: number; added: number | null; removed: number | null; messageId: string | null; reverted: boolean };
export type TurnChanges = { turns: TurnSummary[]; lastEnded: "failed" | "stopped" | null };
export type ChangedFile = {
  path: string;
  change: "added" | "modified" | "deleted";
  added: number | null;
  removed: number | null;
  now: "asLeft" | "changedSince" | "reverted";
  revertible: boolean;
  by: string[];
  over: string[];
};
export type Unreadable = "binary" | "tooLarge" | "notKept";
export type FileVersions = { before: string | null; after: string | null; unreadable: Unreadable | null };

const count = (v: unknown) => (isWhole(v) ? v : null);

export function readTurnChanges(v: unknown): TurnChanges {
  if (!isRecord(v) || !Array.isArray(v.turns)) fail("chat_turn_changes_contract_invalid");
  const turns: TurnSummary[] = [];
  for (const t of v.turns) {
    if (!isRecord(t) || typeof t.turn !== "string" || t.turn === "" || !isWhole(t.files)) continue;
    turns.push({ turn: t.turn, files: t.files, added: count(t.added), removed: count(t.removed), messageId: typeof t.messageId === "string" && t.messageId !== "" ? t.messageId : null, reverted: t.reverted === true });
  }
  return { turns, lastEnded: v.lastEnded === "failed" || v.lastEnded === "stopped" ? v.lastEnded : null };
}

const CHANGES = ["added", "modified", "deleted"];
const NOWS = ["asLeft", "changedSince", "reverted"];
const names = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);

// The list, bare or under `files`.
export function readChangedFiles(v: unknown): ChangedFile[] {
  const list = Array.isArray(v) ? v : isRecord(v) && Array.isArray(v.files) ? v.files : null;
  if (!list) fail("turn_changed_files_contract_invalid");
  const out: ChangedFile[] = [];
  for (const f of list) {
    if (!isRecord(f) || typeof f.path !== "string" || f.path === "" || !CHANGES.includes(f.change as string) || !NOWS.includes(f.now as string)) continue;
    out.push({
      path: f.path,
      change: f.change as ChangedFile["change"],
      added: count(f.added),
      removed: count(f.removed),
      now: f.now as ChangedFile["now"],
      revertible: f.revertible === true,
      by: names(f.by),
      over: names(f.over).filter((x) => x !== ""),
    });
  }
  return out;
}

const UNREADABLE: readonly string[] = ["binary", "tooLarge", "notKept"];

// Not an object counts as "notKept"; `unreadable` may come as one reason or
// a list of them (the first counts).
export function readFileVersions(v: unknown): FileVersions {
  if (!isRecord(v)) return { before: null, after: null, unreadable: "notKept" };
  const u: unknown = Array.isArray(v.unreadable) ? (v.unreadable as unknown[])[0] : v.unreadable;
  return {
    before: typeof v.before === "string" ? v.before : null,
    after: typeof v.after === "string" ? v.after : null,
    unreadable: typeof u === "string" && UNREADABLE.includes(u) ? (u as Unreadable) : null,
  };
}

export type RevertedFile = { path: string; folder: string; changedSince: boolean };

export function readRevertedFile(v: unknown): RevertedFile {
  if (!isRecord(v) || typeof v.path !== "string" || typeof v.folder !== "string") fail("revert_turn_file_contract_invalid");
  return { path: v.path, folder: v.folder, changedSince: v.changedSince === true };
}
