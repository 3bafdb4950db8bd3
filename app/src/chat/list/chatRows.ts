// The rows of the chat list and the sidebar, derived from the chat records
// and the controller's state: status, age words, order, search, sidebar
// groups, the last-turn line and what a peek shows.
import { TEXT } from "../../text/text";
import type { Chat } from "../../ipc/contracts/snapshot";
import type { ConversationState } from "../../controller/turns";
import { sessionOf } from "../../controller/turns";
import type { ChangedFile, TurnChanges } from "../../ipc/contracts/turnFiles";
import { parseAskLine, type AskLine } from "../questions/ask";
import { CHAT_TITLE_MAX_LENGTH } from "../../controller/chatReads";

const W = TEXT.director.chats;

export type ChatStatus = "asking" | "working" | "waiting" | "idle" | "failed" | "unread";
export const CHAT_STATUS_PRESSING: readonly ChatStatus[] = ["asking", "working", "waiting", "failed", "unread"];

export type ChatRow = {
  sessionId: string;
  title: string;
  when: string;
  updatedAt: number;
  current: boolean;
  status: ChatStatus;
  agents: number;
  pinnedAt: number | null;
  // When a working chat's turn began (as this page knows it), for its clock.
  startedAt: number | null;
  folderPath: string;
  game: string;
  headline: string;
  archived: boolean;
};

export function statusOf(sessionId: string, c: ConversationState, current: boolean): ChatStatus {
  if (c.askingSessionIds.includes(sessionId)) return "asking";
  if (c.sendingSessionIds.includes(sessionId) || c.liveElsewhere[sessionId] !== undefined) return "working";
  if (c.parkedSends[sessionId] !== undefined) return "waiting";
  if (current) return "idle";
  if (c.failedSessionIds.includes(sessionId)) return "failed";
  if (c.unreadSessionIds.includes(sessionId)) return "unread";
  return "idle";
}

const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

export function ageWords(at: number, now: number): string {
  const d = Math.max(0, now - at);
  if (d < MIN) return W.age.now;
  if (d < HOUR) return W.age.minutes(Math.floor(d / MIN));
  if (d < DAY) return W.age.hours(Math.floor(d / HOUR));
  if (d < 2 * DAY) return W.age.yesterday;
  if (d < 7 * DAY) return W.age.days(Math.floor(d / DAY));
  return W.age.weeks(Math.floor(d / (7 * DAY)));
}

export const gameOf = (folderPath: string) => folderPath.replace(/[\\/]+$/, "").split(/[\\/]/).pop() || folderPath;

// `agents`: running helper agents by session (the controller's count unless given).
export type RowInputs = { chats: readonly Chat[]; conversation: ConversationState; pinnedAt: Record<string, number>; archivedAt: Record<string, number>; current: string | null; now: number; agents?: Record<string, number> };

// Every chat as a row, in list order; archived chats are kept here (the
// lists leave them out, the archived filter shows them).
export function chatRows(x: RowInputs): ChatRow[] {
  const rows = x.chats.map((chat) => {
    const sessionId = sessionOf(chat.id);
    const current = sessionId === x.current;
    const status = statusOf(sessionId, x.conversation, current);
    const updatedAt = Date.parse(chat.updatedAt) || 0;
    const game = gameOf(chat.folderPath);
    const agents = x.agents?.[sessionId] ?? x.conversation.runningAgents[sessionId] ?? 0;
    const words = status === "working" && agents > 0 ? W.agents(agents) : W.status[status];
    return {
      sessionId,
      title: chat.title.trim() || TEXT.chatNotices.newChat,
      when: ageWords(updatedAt, x.now),
      updatedAt,
      current,
      status,
      agents,
      pinnedAt: x.pinnedAt[chat.id] ?? null,
      startedAt: status === "working" ? (x.conversation.turnStartedAt[sessionId] ?? x.conversation.liveElsewhere[sessionId] ?? null) : null,
      folderPath: chat.folderPath,
      game,
      headline: [game, words].filter(Boolean).join(" · "),
      archived: x.archivedAt[chat.id] !== undefined,
    };
  });
  return sortRows(rows);
}

// Pinned first (older pins first), then newest update, then title.
export function sortRows(rows: ChatRow[]): ChatRow[] {
  return [...rows].sort((a, b) => {
    if ((a.pinnedAt === null) !== (b.pinnedAt === null)) return a.pinnedAt === null ? 1 : -1;
    if (a.pinnedAt !== null && b.pinnedAt !== null && a.pinnedAt !== b.pinnedAt) return a.pinnedAt - b.pinnedAt;
    if (a.updatedAt !== b.updatedAt) return b.updatedAt - a.updatedAt;
    return a.title.localeCompare(b.title);
  });
}

export const listed = (rows: readonly ChatRow[]) => rows.filter((r) => !r.archived || r.current);

// Every blank-separated word must appear in the title, any case.
export function searchChats(rows: readonly ChatRow[], query: string): ChatRow[] {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  return rows.filter((r) => words.every((w) => r.title.toLowerCase().includes(w)));
}

export type SidebarFilter = "all" | "asking" | "working" | "review" | "archived";
export type SidebarGroup = { key: string; name: string; rows: ChatRow[] };

const kindOf = (r: ChatRow): "pinned" | "asking" | "working" | "review" | "earlier" =>
  r.pinnedAt !== null ? "pinned" : r.status === "asking" || r.status === "failed" ? "asking" : r.status === "working" || r.status === "waiting" ? "working" : r.status === "unread" ? "review" : "earlier";

export function deriveChatSidebar(rows: readonly ChatRow[], prefs: { filter: SidebarFilter; groupByGame: boolean }): SidebarGroup[] {
  if (prefs.filter === "archived") {
    const a = rows.filter((r) => r.archived);
    return a.length ? [{ key: "archived", name: W.groups.archived, rows: a }] : [];
  }
  let shown = listed(rows);
  if (prefs.filter !== "all") shown = shown.filter((r) => kindOf(r) === prefs.filter);
  if (prefs.groupByGame) {
    const by = new Map<string, ChatRow[]>();
    for (const r of shown) by.set(r.folderPath, [...(by.get(r.folderPath) ?? []), r]);
    return [...by.entries()]
      .map(([folder, list]) => ({ key: folder, name: list[0].game, rows: [...list].sort((a, b) => b.updatedAt - a.updatedAt) }))
      .sort((a, b) => b.rows[0].updatedAt - a.rows[0].updatedAt);
  }
  const order = ["pinned", "asking", "working", "review", "earlier"] as const;
  return order.map((k) => ({ key: k, name: W.groups[k], rows: shown.filter((r) => kindOf(r) === k) })).filter((g) => g.rows.length > 0);
}

// A chat's last-turn line is read once, and again once the chat was
// updated after the read (a later turn ended).
export function lastTurnLineStale(had: { at: number } | undefined, updatedAt: number): boolean {
  return !had || had.at !== updatedAt;
}

// "Turn failed", "Stopped", "Answered" or "Edited a.gd, b.gd +N".
export function lastTurnLine(changes: TurnChanges, files: readonly ChangedFile[] | null): string | null {
  if (changes.lastEnded === "failed") return W.last.failed;
  if (changes.lastEnded === "stopped") return W.last.stopped;
  const last = changes.turns.at(-1);
  if (!last) return null;
  if (last.files === 0) return W.last.answered;
  if (!files) return null;
  const names = files.map((f) => f.path.split(/[\\/]/).pop() ?? f.path);
  return W.last.edited(names.slice(0, 2).join(", "), Math.max(0, names.length - 2));
}

export type PeekMessage = { role: "user" | "assistant" | "system"; content: string };
export type Peek = { kind: "question"; ask: AskLine } | { kind: "reply"; text: string | null };

const BLANK_MARKS = /^ZEMBROOK_[A-Z_]*:.*$/gm;

// A live turn shows its newest question line after the last user message;
// otherwise the newest assistant text that has words once the program's
// own lines are taken out. Messages come newest first.
export function peekContent(messages: readonly PeekMessage[], live: boolean): Peek {
  if (live) {
    for (const m of messages) {
      if (m.role === "user") break;
      if (m.role !== "assistant") continue;
      const ask = parseAskLine(m.content);
      if (ask && ask.questions.length) return { kind: "question", ask };
    }
  }
  for (const m of messages) {
    if (m.role !== "assistant") continue;
    const text = m.content.replace(BLANK_MARKS, "").trim();
    if (text) return { kind: "reply", text };
  }
  return { kind: "reply", text: null };
}

export function readPeek(v: unknown): { messages: PeekMessage[]; liveOperationId: string | null } {
  if (typeof v !== "object" || v === null || !Array.isArray((v as { messages?: unknown }).messages)) throw new Error("chat_peek_contract_invalid");
  const r = v as { messages: unknown[]; liveOperationId?: unknown };
  const messages = r.messages.filter(
    (m): m is PeekMessage => typeof m === "object" && m !== null && ["user", "assistant", "system"].includes((m as PeekMessage).role) && typeof (m as PeekMessage).content === "string",
  );
  return { messages, liveOperationId: typeof r.liveOperationId === "string" && r.liveOperationId !== "" ? r.liveOperationId : null };
}

// "chat_title_invalid" before any call for a title the program would refuse.
export function titleProblem(title: string): string | null {
  const n = Array.from(title.trim()).length;
  return n < 1 || n > CHAT_TITLE_MAX_LENGTH ? "chat_title_invalid" : null;
}

export function chatListFailure(code: string | null, text: string): string {
  if (code === "chat_title_invalid") return W.titleInvalid(CHAT_TITLE_MAX_LENGTH);
  return (code && W.errors[code]) || W.failedWords(text);
}

