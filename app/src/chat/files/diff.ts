// Diffs of a turn's file versions, computed on the page's one thread and
// therefore bounded: past the input size, the edit length or the time
// below, the diff is not computed and the file reads as too large to
// compare. Also the hunks the review pane reverts, the names of changed
// symbols, the commit subject and the review comments message.
import { structuredPatch } from "diff";
import { TEXT } from "../../text/text";

export const DIFF_CONTEXT_LINES = 3;
export const DIFF_MAX_LINES = 2000;
export const DIFF_MAX_INPUT_CHARS = 4_000_000;
export const DIFF_MAX_EDIT_LENGTH = 20_000;
export const DIFF_TIMEOUT_MS = 300;
export const COMMIT_SUBJECT_MAX = 72;

export type Hunk = {
  header: string;
  lines: string[];
  afterStart: number;
  beforeStart: number;
  afterLines: string[];
  beforeLines: string[];
  added: number;
  removed: number;
};

const noCr = (l: string) => (l.endsWith("\r") ? l.slice(0, -1) : l);

// The hunks of before → after, or null when the work would pass the bounds.
// `timeoutMs` is the page's bound; tests of what a diff holds lift it, so a
// busy machine cannot turn their answer into "too large".
export function diffHunks(before: string, after: string, timeoutMs: number = DIFF_TIMEOUT_MS): Hunk[] | null {
  if (before.length + after.length > DIFF_MAX_INPUT_CHARS) return null;
  const patch = structuredPatch("a", "b", before, after, undefined, undefined, { context: DIFF_CONTEXT_LINES, maxEditLength: DIFF_MAX_EDIT_LENGTH, timeout: timeoutMs });
  if (!patch) return null;
  return patch.hunks.map((h) => {
    const lines = h.lines.filter((l) => !l.startsWith("\\")).map(noCr);
    const oldStart = h.oldLines === 0 ? h.oldStart - 1 : h.oldStart;
    const newStart = h.newLines === 0 ? h.newStart - 1 : h.newStart;
    return {
      header: `@@ -${oldStart},${h.oldLines} +${newStart},${h.newLines} @@`,
      lines,
      afterStart: Math.max(1, h.newStart),
      beforeStart: Math.max(1, h.oldStart),
      afterLines: lines.filter((l) => l[0] === " " || l[0] === "+").map((l) => l.slice(1)),
      beforeLines: lines.filter((l) => l[0] === " " || l[0] === "-").map((l) => l.slice(1)),
      added: lines.filter((l) => l[0] === "+").length,
      removed: lines.filter((l) => l[0] === "-").length,
    };
  });
}

export type DiffText = { lines: string[]; more: number };

// The unified diff's lines, cut to 2000 with the count of the rest.
export function diffText(hunks: readonly Hunk[]): DiffText {
  const all = hunks.flatMap((h) => [h.header, ...h.lines]);
  return all.length > DIFF_MAX_LINES ? { lines: all.slice(0, DIFF_MAX_LINES), more: all.length - DIFF_MAX_LINES } : { lines: all, more: 0 };
}

const SYMBOL = /\b(?:func|class_name|class|signal|def|function|fn|struct|enum|interface|type)\s+([A-Za-z_]\w*)/;

// Names of the functions and classes a diff touches: those on changed lines
// and those whose body holds a changed line (the nearest definition above it
// in the new text).
export function changedSymbols(after: string, hunks: readonly Hunk[]): string[] {
  const lines = after.split("\n");
  const out = new Set<string>();
  for (const h of hunks) {
    let at = h.afterStart - 1;
    for (const l of h.lines) {
      // Blank lines belong to no definition.
      if ((l[0] === "+" || l[0] === "-") && l.slice(1).trim() !== "") {
        const own = SYMBOL.exec(l);
        if (own) out.add(own[1]);
        else
          for (let i = Math.min(at, lines.length - 1); i >= 0; i--) {
            const m = SYMBOL.exec(lines[i]);
            if (m) {
              out.add(m[1]);
              break;
            }
          }
      }
      if (l[0] !== "-") at++;
    }
  }
  return [...out];
}

// The reply's first non-empty line, markdown marks removed, cut to 72
// characters at the last blank after the middle.
export function commitSubject(reply: string): string {
  for (const raw of reply.split("\n")) {
    const plain = raw
      .replace(/^\s*(?:#{1,6}\s+|>\s*|[-*+]\s+|\d+[.)]\s+)+/, "")
      .replace(/[*_~`]/g, "")
      .replace(/\s+/g, " ")
      .trim();
    if (!plain) continue;
    if (plain.length <= COMMIT_SUBJECT_MAX) return plain;
    let cut = plain.slice(0, COMMIT_SUBJECT_MAX - 1);
    const blank = cut.lastIndexOf(" ");
    if (blank > COMMIT_SUBJECT_MAX / 2) cut = cut.slice(0, blank);
    return `${cut.replace(/[\s.,;:!?-]+$/, "")}…`;
  }
  return "";
}

export type ReviewComment = { path: string; line: number; side: "new" | "old"; quoted: string; text: string };

export const commentKey = (c: Pick<ReviewComment, "path" | "line" | "side">) => `${c.path}\u0000${c.line}\u0000${c.side}`;

// All comments as one message, sorted by path, line and side.
export function reviewMessage(comments: readonly ReviewComment[]): string {
  const R = TEXT.director.review;
  const sorted = [...comments].sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : a.line - b.line || (a.side === b.side ? 0 : a.side === "new" ? -1 : 1)));
  const parts = sorted.map((c) => `res://${c.path}:${c.line}${c.side === "old" ? R.removedLine : ""}\n> ${c.quoted}\n${c.text.trim()}`);
  return [R.commentsHead, ...parts].join("\n\n");
}
