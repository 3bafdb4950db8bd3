// @vitest-environment node
import { expect, test } from "vitest";
import { ageWords, chatListFailure, chatRows, deriveChatSidebar, lastTurnLine, lastTurnLineStale, listed, peekContent, readPeek, searchChats, sortRows, titleProblem, type ChatRow } from "./chatRows";
import { readDeleteAnswer } from "../../controller/chatReads";
import { emptyConversation } from "../../controller/turns";
import type { Chat } from "../../ipc/contracts/snapshot";

const NOW = Date.parse("2026-03-10T12:00:00Z");
const H = 3_600_000;

test.each([
  [30_000, "now"],
  [5 * 60_000, "5 min"],
  [3 * H, "3 h"],
  [36 * H, "Yesterday"],
  [3 * 24 * H, "3 d"],
  [8 * 24 * H, "1 wk"],
  [15 * 24 * H, "2 wk"],
])("an update %i ms ago reads %s", (ago, words) => {
  expect(ageWords(NOW - ago, NOW)).toBe(words);
});

const chat = (n: number, title: string, updated: string, folder = "/g/Star Hopper"): Chat => ({
  id: `chat_${n}`,
  title,
  folderPath: folder,
  createdAt: updated,
  updatedAt: updated,
  appServerThreadId: null,
  projectIdentity: null,
  modelKey: null,
  reasoningEffort: null,
  permissionMode: null,
});

const chats = [chat(1, "Sword level", "2026-03-10T11:00:00Z"), chat(2, "Boss fight", "2026-03-10T11:30:00Z", "/g/Cave"), chat(3, "", "2026-03-09T11:00:00Z"), chat(4, "Menus", "2026-03-01T11:00:00Z")];

function rows(over: Partial<Parameters<typeof chatRows>[0]> = {}): ChatRow[] {
  return chatRows({ chats, conversation: emptyConversation(), pinnedAt: {}, archivedAt: {}, current: null, now: NOW, ...over });
}

test("pinned chats come first in pin order however they were updated; then newest first", () => {
  const r = rows({ pinnedAt: { chat_4: 200, chat_3: 100 } });
  expect(r.map((x) => x.title)).toEqual(["New chat", "Menus", "Boss fight", "Sword level"]);
  expect(sortRows([...r].reverse()).map((x) => x.sessionId)).toEqual(r.map((x) => x.sessionId));
});

test("archived chats leave the lists, except the current one", () => {
  const r = rows({ archivedAt: { chat_1: 1, chat_2: 1 }, current: "local:chat_1" });
  expect(listed(r).map((x) => x.title)).toEqual(["Sword level", "New chat", "Menus"]);
  expect(deriveChatSidebar(r, { filter: "archived", groupByGame: false })).toEqual([{ key: "archived", name: "Archived", rows: r.filter((x) => x.archived) }]);
});

test("status and headline follow the controller; the current chat is idle", () => {
  const c = { ...emptyConversation(), askingSessionIds: ["local:chat_1"], sendingSessionIds: ["local:chat_2"], failedSessionIds: ["local:chat_3", "local:chat_4"], unreadSessionIds: [] };
  const r = rows({ conversation: c, current: "local:chat_4", agents: { "local:chat_2": 2 } });
  expect(r.map((x) => [x.title, x.status, x.headline])).toEqual([
    ["Boss fight", "working", "Cave · 2 agents"],
    ["Sword level", "asking", "Star Hopper · Needs input"],
    ["New chat", "failed", "Star Hopper · Turn failed"],
    ["Menus", "idle", "Star Hopper"],
  ]);
  const groups = deriveChatSidebar(r, { filter: "all", groupByGame: false });
  expect(groups.map((g) => [g.name, g.rows.map((x) => x.title)])).toEqual([
    ["Needs input", ["Sword level", "New chat"]],
    ["Working", ["Boss fight"]],
    ["Earlier", ["Menus"]],
  ]);
  expect(deriveChatSidebar(r, { filter: "all", groupByGame: true }).map((g) => g.name)).toEqual(["Cave", "Star Hopper"]);
  expect(deriveChatSidebar(r, { filter: "working", groupByGame: false }).map((g) => g.rows.length)).toEqual([1]);
});

test("a turn running elsewhere makes a working row with the clock's start and the controller's agent count", () => {
  const c = { ...emptyConversation(), liveElsewhere: { "local:chat_1": NOW - 65_000 }, sendingSessionIds: ["local:chat_2"], turnStartedAt: { "local:chat_2": NOW - 5_000 }, runningAgents: { "local:chat_1": 3 } };
  const r = rows({ conversation: c });
  expect(r.filter((x) => x.status === "working").map((x) => [x.title, x.startedAt, x.headline])).toEqual([
    ["Boss fight", NOW - 5_000, "Cave · Working"],
    ["Sword level", NOW - 65_000, "Star Hopper · 3 agents"],
  ]);
  expect(r.filter((x) => x.status !== "working").every((x) => x.startedAt === null)).toBe(true);
});

test("search needs every word in the title, any order and case", () => {
  const r = rows({ chats: [chat(1, "Level with a SWORD", "2026-03-10T11:00:00Z"), chat(2, "Sword shop", "2026-03-10T11:00:00Z"), chat(3, "Level two", "2026-03-10T11:00:00Z")] });
  expect(searchChats(r, "  sword   level ").map((x) => x.title)).toEqual(["Level with a SWORD"]);
});

test.each<[unknown, unknown, string | null]>([
  [{ turns: [{ turn: "t", files: 0 }], lastEnded: null }, null, "Answered"],
  [{ turns: [{ turn: "t", files: 3 }], lastEnded: "failed" }, null, "Turn failed"],
  [{ turns: [], lastEnded: "stopped" }, null, "Stopped"],
  [{ turns: [{ turn: "t", files: 3 }], lastEnded: null }, ["a/player.gd", "b/enemy.gd", "main.tscn"], "Edited player.gd, enemy.gd +1"],
  [{ turns: [{ turn: "t", files: 1 }], lastEnded: null }, ["player.gd"], "Edited player.gd"],
  [{ turns: [], lastEnded: null }, null, null],
])("last-turn line %#", (changes, paths, line) => {
  const c = changes as { turns: { turn: string; files: number }[]; lastEnded: "failed" | "stopped" | null };
  const full = { ...c, turns: c.turns.map((t) => ({ ...t, added: null, removed: null, messageId: null, reverted: false })) };
  const files = paths ? (paths as string[]).map((path) => ({ path, change: "modified" as const, added: null, removed: null, now: "asLeft" as const, revertible: true, by: [], over: [] })) : null;
  expect(lastTurnLine(full, files)).toBe(line);
});

test("a peek shows the live question, else the newest reply with words", () => {
  const ask = `ZEMBROOK_ASK:${JSON.stringify({ requestId: "r", questions: [{ key: "k", question: "Which boss?", options: [{ label: "Dragon" }, { label: "Troll" }] }] })}`;
  const msgs = [
    { role: "assistant" as const, content: ask },
    { role: "assistant" as const, content: "ZEMBROOK_ACTION:{}\nZEMBROOK_NEXT_STEPS: x" },
    { role: "user" as const, content: "go" },
    { role: "assistant" as const, content: "Made the **level**." },
  ];
  const live = peekContent(msgs, true);
  expect(live.kind === "question" && live.ask.questions[0].question).toBe("Which boss?");
  expect(peekContent(msgs.slice(1), true)).toEqual({ kind: "reply", text: "Made the **level**." });
  expect(peekContent([{ role: "user", content: "hi" }], false)).toEqual({ kind: "reply", text: null });
  expect(readPeek({ messages: [{ role: "tool", content: "x" }, { role: "user", content: "hi" }], liveOperationId: "" })).toEqual({ messages: [{ role: "user", content: "hi" }], liveOperationId: null });
  expect(() => readPeek(null)).toThrow("chat_peek_contract_invalid");
});

test.each([
  ["", "chat_title_invalid"],
  ["   ", "chat_title_invalid"],
  ["x".repeat(161), "chat_title_invalid"],
  ["😀".repeat(160), null],
  ["Boss fight", null],
])("title %j", (title, problem) => {
  expect(titleProblem(title)).toBe(problem);
});

test("failure words", () => {
  expect(chatListFailure("chat_title_invalid", "")).toBe("Title must be 1 to 160 characters.");
  expect(chatListFailure("chat_delete_duplicate", "")).toBe("Zembrook couldn't read that selection. Select the chats again and try once more.");
  expect(chatListFailure(null, "boom")).toBe("That didn't work: boom");
});

const ok = { schemaVersion: "zembrook.localChatDelete.v1", deletedChatIds: ["chat_1", "chat_2"], historyCleanup: "pending" };
test.each<[string, unknown]>([
  ["other ids", { ...ok, deletedChatIds: ["chat_1", "chat_3"] }],
  ["other order", { ...ok, deletedChatIds: ["chat_2", "chat_1"] }],
  ["fewer", { ...ok, deletedChatIds: ["chat_1"] }],
  ["duplicates", { ...ok, deletedChatIds: ["chat_1", "chat_1"] }],
  ["schema", { ...ok, schemaVersion: "v2" }],
  ["cleanup", { ...ok, historyCleanup: "later" }],
])("a deletion answer with %s is refused", (_n, answer) => {
  expect(() => readDeleteAnswer(answer, ["chat_1", "chat_2"])).toThrow("chat_delete_contract_invalid");
  expect(readDeleteAnswer(ok, ["chat_1", "chat_2"])).toEqual({ historyCleanup: "pending" });
});

test("a chat's last-turn line is read again only after the chat was updated", () => {
  expect(lastTurnLineStale(undefined, 5)).toBe(true);
  expect(lastTurnLineStale({ at: 5 }, 5)).toBe(false);
  expect(lastTurnLineStale({ at: 5 }, 9)).toBe(true);
});
