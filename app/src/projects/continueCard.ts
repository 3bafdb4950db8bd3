// Rules of Home's continue card: the last reply line, the last chat's
// outcome, the playtest news of a project and the brief's title.
import { TEXT } from "../text/text";
import { ageWords } from "./launcher";

export const LAST_REPLY_LINE_MAX = 160;
// A first sentence shorter than this takes the second one along.
const SHORT_SENTENCE = 30;
// Only the head of a long reply is ever looked at: the line is short and a
// reply may be megabytes.
const REPLY_SCAN_MAX = 20_000;

const TOOL_LINE = /^[A-Z][A-Z0-9_]*:/;

// The words of a reply as one line: markup taken out, the first sentence
// (two when the first is short), at most LAST_REPLY_LINE_MAX characters.
export function lastReplyLine(text: string): string | null {
  const head = text.slice(0, REPLY_SCAN_MAX).trim();
  if (head === "" || TOOL_LINE.test(head)) return null;
  const plain = head
    .replace(/```[\s\S]*?(```|$)/g, " ")
    .replace(/~~~[\s\S]*?(~~~|$)/g, " ")
    .replace(/!\[[^\]\n]*\]\([^)\n]*\)/g, "")
    .replace(/\[([^\]\n]*)\]\([^)\n]*\)/g, "$1")
    .replace(/`([^`\n]*)`/g, "$1")
    .split(/\r?\n/)
    .map((line) =>
      line
        .replace(/^\s*#{1,6}\s+/, "")
        .replace(/^\s*(>\s?)+/, "")
        .replace(/^\s*([-*+]|\d+[.)])\s+/, "")
        .replace(/^\s*\[[ xX]\]\s+/, ""),
    )
    .join(" ")
    .replace(/(\*\*|__|~~|\*|_)(?=\S)([^*_~]*?\S)\1/g, "$2")
    .replace(/\s+/g, " ")
    .trim();
  if (plain === "") return null;
  const sentences = plain.match(/[^.!?…]+(?:[.!?…]+(?=\s|$)|$)|[.!?…]+/g) ?? [plain];
  let line = sentences[0].trim();
  if (line.length < SHORT_SENTENCE && sentences.length > 1) line = `${line} ${sentences[1].trim()}`;
  const chars = Array.from(line);
  return chars.length > LAST_REPLY_LINE_MAX ? `${chars.slice(0, LAST_REPLY_LINE_MAX - 1).join("")}…` : line;
}

export type PeekedMessage = { role: "user" | "assistant" | "system"; content: string };

// Who spoke last and what, from messages newest first; messages that give
// no line (tool lines, empty texts, the program's own) are passed over.
export function lastReplyOf(messages: readonly PeekedMessage[]): { who: "you" | "zembrook"; text: string } | null {
  for (const m of messages) {
    if (m.role === "system") continue;
    const line = lastReplyLine(m.content);
    if (line) return { who: m.role === "user" ? "you" : "zembrook", text: line };
  }
  return null;
}

export type Outcome =
  | { kind: "waiting" }
  | { kind: "working"; minutes: number | null }
  | { kind: "failed" }
  | { kind: "changed"; files: number | null }
  | { kind: "replied" };

export type OutcomeFacts = {
  asking: boolean;
  // When a turn of the chat runs, since when (null when unknown).
  runningSince: number | null | false;
  failed: boolean;
  // The last turn's changed-file count; null when no turn is summed up.
  lastTurnFiles: number | null;
  hasReply: boolean;
};

export function chatOutcome(f: OutcomeFacts, now: number): Outcome | null {
  if (f.asking) return { kind: "waiting" };
  if (f.runningSince !== false) return { kind: "working", minutes: f.runningSince === null ? null : Math.max(0, Math.floor((now - f.runningSince) / 60_000)) };
  if (f.failed) return { kind: "failed" };
  if (f.lastTurnFiles !== null && f.lastTurnFiles > 0) return { kind: "changed", files: f.lastTurnFiles };
  if (f.lastTurnFiles === 0 || f.hasReply) return { kind: "replied" };
  return null;
}

// The outcome's words; a finished one carries when it happened.
export function outcomeText(o: Outcome, at: number, now: number): string {
  const W = TEXT.homeCard.outcome;
  switch (o.kind) {
    case "waiting":
      return W.waiting;
    case "working":
      return o.minutes === null ? W.working : W.workingFor(o.minutes);
    case "failed":
      return W.at(W.failed, ageWords(at, now));
    case "changed":
      return W.at(o.files === null ? W.changedSome : W.changedFiles(o.files), ageWords(at, now));
    case "replied":
      return W.at(W.replied, ageWords(at, now));
  }
}

// Playtest news of one project, summed over its links.
export type PlaytestNews = { fresh: number; playing: number };

export type PlaytestLink = { folderPath: string | null; playing: number; reports: number; crashes: number };

export function playtestNewsByFolder(links: readonly PlaytestLink[]): Record<string, PlaytestNews> {
  const out: Record<string, PlaytestNews> = {};
  for (const l of links) {
    const folder = l.folderPath?.trim();
    if (!folder) continue;
    const n = (out[folder] ??= { fresh: 0, playing: 0 });
    n.fresh += l.reports + l.crashes;
    n.playing += l.playing;
  }
  return out;
}

export function playingLine(playing: number): string | null {
  const P = TEXT.homeCard.playtests;
  if (playing <= 0) return null;
  return playing === 1 ? P.someone : P.people(playing);
}

const BRIEF_TITLE_MAX = 80;

// The brief's first non-blank line when it is a level-one heading of at
// most 80 characters.
export function briefTitle(markdown: string | null): string | null {
  if (!markdown) return null;
  for (const line of markdown.slice(0, REPLY_SCAN_MAX).split(/\r?\n/)) {
    if (line.trim() === "") continue;
    const m = /^#\s+(.+?)\s*#*\s*$/.exec(line.trim());
    if (!m) return null;
    return Array.from(m[1]).length <= BRIEF_TITLE_MAX ? m[1] : null;
  }
  return null;
}
