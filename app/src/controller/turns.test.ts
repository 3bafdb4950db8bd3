import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { DirectorTurns, emptyConversation, SendParkedError, SendRetryingError, SendStoppedBeforeTurnError, checkChatDeleteSelection, FIRST_TURN_KEY, type ConversationState, type TurnsHost } from "./turns";
import { repairRequest, scriptsRepairText, REPAIR_TEXT_MAX } from "./repairs";
import { LocalSync } from "../ipc/localSync";
import { CommandError } from "../ipc/errors";
import type { Invoke } from "../ipc/core";
import type { Chat } from "../ipc/contracts/snapshot";
import type { Timers } from "../shell/timers";
import { readDraft } from "../shell/chatStorage";

const CHAT = "chat_00000000-0000-4000-8000-000000000001";
const OTHER = "chat_00000000-0000-4000-8000-000000000002";
const SID = `local:${CHAT}`;
const OP = "11111111-2222-4333-8444-555555555555";

const chat = (id: string): Chat => ({ id, title: id, folderPath: `/games/${id}`, createdAt: "", updatedAt: "", appServerThreadId: null, projectIdentity: null, modelKey: null, reasoningEffort: null, permissionMode: null });
const msg = (id: string, role: string, content: string, revision = 0, at = "2026-03-01T10:00:00.000Z") => ({ id, chatId: CHAT, role, content, createdAt: at, revision });
const snap = (extra: Record<string, unknown> = {}) => ({
  schemaVersion: 1, version: "3.7.8", authenticated: true, chats: [chat(CHAT), chat(OTHER)], activeChat: chat(CHAT), hostMode: "app-window", hostChatId: null, chatHost: null, messages: [], ...extra,
});

type Deferred = { resolve: (v: unknown) => void; reject: (e: unknown) => void };

// A program answering from a table of functions; send_director_message
// waits until the test settles it.
function program(table: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const calls: [string, Record<string, unknown>][] = [];
  const sends: Deferred[] = [];
  const base: Record<string, (args: Record<string, unknown>) => unknown> = {
    mint_director_operation_id: () => OP,
    app_snapshot: () => snap(),
    send_director_message: () => new Promise((resolve, reject) => sends.push({ resolve, reject })),
    cancel_director_turn: (a) => ({ operationId: a.operationId, state: "cancelled" }),
    note_turn_ended: () => null,
    report_unsigned_desktop_event: () => null,
    live_turn_chat_ids: () => [],
    ...table,
  };
  const invoke = (async (command: string, args?: Record<string, unknown>) => {
    calls.push([command, args ?? {}]);
    const f = base[command];
    if (!f) throw new CommandError(command, `Command ${command} not found`);
    const v = await f(args ?? {});
    if (v instanceof Error) throw v;
    return v;
  }) as unknown as Invoke;
  return { calls, sends, sync: new LocalSync({ invoke, browserSession: false }), names: () => calls.map(([n]) => n) };
}

const timers: Timers = { now: () => Date.now(), set: (fn, ms) => setTimeout(fn, ms), clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>) };

function turns(p: ReturnType<typeof program>, extra: Partial<TurnsHost> = {}) {
  let state: ConversationState = emptyConversation();
  const t = new DirectorTurns({
    sync: p.sync,
    timers,
    conversation: () => state,
    setConversation: (patch) => (state = { ...state, ...patch }),
    chats: () => [chat(CHAT), chat(OTHER)],
    activeSessionId: () => SID,
    applyList: () => {},
    after: (ms, fn) => setTimeout(fn, ms),
    pageId: "page-a",
    ...extra,
  });
  return { t, state: () => state };
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("a turn's reads", () => {
  test("first read whole at 350 ms, then turn reads every 1200 ms with the messages after the last user message; the event wakes one no sooner than 300 ms", async () => {
    const p = program({
      app_snapshot: (a) => (a.messagesAfter ? snap({ activeProjectRead: false, messages: [msg("m3", "assistant", "step", 2, "2026-03-01T10:00:02.000Z")] }) : snap({ messages: [msg("m1", "user", "hi"), msg("m2", "assistant", "x", 1, "2026-03-01T10:00:01.000Z")] })),
    });
    const { t, state } = turns(p);
    const sent = t.send(SID, "hi", [], [], { launchBlock: false });
    await vi.advanceTimersByTimeAsync(349);
    expect(p.calls.filter(([n]) => n === "app_snapshot")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(p.calls.filter(([n]) => n === "app_snapshot").map(([, a]) => a)).toEqual([{ chatId: CHAT }]);
    // Streamed output 100 ms after that read: woken at 300 ms, not 1200.
    await vi.advanceTimersByTimeAsync(100);
    t.noteStreamed(CHAT);
    await vi.advanceTimersByTimeAsync(199);
    expect(p.calls.filter(([n]) => n === "app_snapshot")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    const reads = p.calls.filter(([n]) => n === "app_snapshot").map(([, a]) => a);
    expect(reads[1]).toEqual({ chatId: CHAT, chatsOnly: true, messagesAfter: { id: "m1", known: [{ id: "m2", revision: 1 }] } });
    expect(state().messages[SID].map((m) => m.id)).toEqual(["m1", "m2", "m3"]);
    // A flood of events still keeps reads 300 ms apart.
    for (let i = 0; i < 20; i++) t.noteStreamed(CHAT);
    await vi.advanceTimersByTimeAsync(299);
    expect(p.calls.filter(([n]) => n === "app_snapshot")).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(p.calls.filter(([n]) => n === "app_snapshot")).toHaveLength(3);
    p.sends[0].resolve({ assistantText: "done" });
    await expect(sent).resolves.toMatchObject({ assistantText: "done" });
    expect(state().sendingSessionIds).toEqual([]);
    t.dispose();
    await vi.advanceTimersByTimeAsync(5000);
    const after = p.calls.length;
    await vi.advanceTimersByTimeAsync(5000);
    expect(p.calls.length).toBe(after);
  });

  test("a snapshot breaking its contract is refused whole; an older read never overwrites a newer one", async () => {
    let answer: unknown = snap({ messages: [msg("m1", "user", "hi", 3)] });
    const slow: Deferred[] = [];
    const p = program({ app_snapshot: () => (answer === "slow" ? new Promise((resolve) => slow.push({ resolve, reject: () => {} })) : answer) });
    const { t, state } = turns(p);
    await t.refresh(SID);
    answer = { ...snap(), activeChat: chat("chat_missing") };
    await expect(t.refresh(SID)).rejects.toThrow("app_snapshot_relationship_invalid");
    expect(state().messages[SID].map((m) => m.revision)).toEqual([3]);
    answer = "slow";
    const older = t.refresh(SID);
    answer = snap({ messages: [msg("m1", "user", "hi", 5)] });
    await t.refresh(SID);
    slow[0].resolve(snap({ messages: [msg("m1", "user", "hi", 4)] }));
    await older;
    expect(state().messages[SID][0].revision).toBe(5);
  });
});

describe("a chat beside the active one", () => {
  const OSID = `local:${OTHER}`;
  const otherMsg = (id: string, role: string, content: string, revision = 0) => ({ ...msg(id, role, content, revision), chatId: OTHER });
  const snapOf = (id: string, messages: unknown[]) => snap({ activeChat: chat(id), messages });

  test("showing it clears its marks and loads its messages; its streamed output is read like the active chat's", async () => {
    const p = program({ chat_messages: () => [otherMsg("o1", "user", "hello"), otherMsg("o2", "assistant", "hi")], app_snapshot: (a) => snapOf(a.chatId as string, [otherMsg("o3", "assistant", "more")]) });
    const { t, state } = turns(p, { activeSessionId: () => SID });
    // A turn of the other chat ends off screen: it is marked unread.
    const sent = t.send(OSID, "go", [], [], { launchBlock: false });
    await vi.advanceTimersByTimeAsync(0);
    p.sends[0].resolve({ assistantText: "" });
    await sent;
    expect(state().unreadSessionIds).toEqual([OSID]);
    await t.showBeside(OSID);
    expect(state().besideSessionId).toBe(OSID);
    expect(state().unreadSessionIds).toEqual([]);
    expect(p.calls.filter(([n]) => n === "chat_messages").map(([, a]) => a)).toEqual([{ chatId: OTHER }]);
    expect(state().messages[OSID].map((m) => m.id)).toEqual(["o1", "o2"]);
    // Output streamed in the beside chat brings one read 300 ms later.
    const before = p.calls.filter(([n]) => n === "app_snapshot").length;
    t.noteStreamed(OTHER);
    await vi.advanceTimersByTimeAsync(300);
    expect(p.calls.filter(([n]) => n === "app_snapshot").slice(before).map(([, a]) => a.chatId)).toEqual([OTHER]);
    await t.showBeside(null);
    expect(state().besideSessionId).toBeNull();
    // Off screen again: its events read only the list, never its messages.
    t.noteStreamed(OTHER);
    await vi.advanceTimersByTimeAsync(1000);
    expect(p.calls.filter(([n]) => n === "app_snapshot").slice(before + 1).map(([, a]) => a.chatsOnly === true)).toEqual([true]);
  });

  test.each([
    ["not a list", { messages: [] }],
    ["a message of another chat", [msg("m1", "user", "hi")]],
    ["a malformed message", [{ id: "o1", chatId: OTHER, role: "robot", content: "", createdAt: "", revision: 0 }]],
  ])("an answer with %s is refused with chat_messages_invalid and kept as the chat's read failure", async (_, answer) => {
    const p = program({ chat_messages: () => answer });
    const { t, state } = turns(p);
    await expect(t.showBeside(OSID)).rejects.toThrow("chat_messages_invalid");
    expect(state().messages[OSID]).toBeUndefined();
    expect(state().chatReadFailures[OSID]).toContain("chat_messages_invalid");
  });

  test("a live turn there is followed from one read of that chat", async () => {
    const p = program({ chat_messages: () => [], live_turn_chat_ids: () => [OTHER], app_snapshot: (a) => snap({ activeChat: chat(a.chatId as string), activeChatLiveOperationId: OP }) });
    const { t, state } = turns(p);
    await t.showBeside(OSID);
    expect(p.calls.filter(([n]) => n === "app_snapshot").map(([, a]) => a)).toEqual([{ chatId: OTHER }]);
    expect(state().sendingSessionIds).toEqual([OSID]);
    t.dispose();
  });

  test("two chats polled at once: a late answer for one chat still applies, and each chat's turn reads ask only for its tail", async () => {
    const held: { chatId: string; d: Deferred }[] = [];
    const p = program({
      app_snapshot: (a) => {
        const id = a.chatId as string;
        if (a.messagesAfter) return snap({ activeChat: chat(id), activeProjectRead: false, messages: [] });
        return new Promise((resolve, reject) => held.push({ chatId: id, d: { resolve, reject } }));
      },
    });
    const { t, state } = turns(p);
    const a = t.refresh(SID);
    const b = t.refresh(OSID);
    // The second read answers first; the first one's messages still land.
    held[1].d.resolve(snapOf(OTHER, [otherMsg("o1", "user", "b")]));
    await b;
    held[0].d.resolve(snapOf(CHAT, [msg("m1", "user", "a")]));
    await a;
    expect(state().messages[SID].map((m) => m.id)).toEqual(["m1"]);
    expect(state().messages[OSID].map((m) => m.id)).toEqual(["o1"]);
    // Each chat was read whole once, so both turn reads carry messagesAfter.
    await t.readTurn(CHAT);
    await t.readTurn(OTHER);
    const turnReads = p.calls.filter(([n, x]) => n === "app_snapshot" && x.messagesAfter).map(([, x]) => x);
    expect(turnReads).toEqual([
      { chatId: CHAT, chatsOnly: true, messagesAfter: { id: "m1", known: [] } },
      { chatId: OTHER, chatsOnly: true, messagesAfter: { id: "o1", known: [] } },
    ]);
  });
});

describe("stopping", () => {
  test("Send twice during the launch read: the second is refused; Stop there sends nothing", async () => {
    const p = program();
    const { t } = turns(p, { readLaunchBlock: () => new Promise(() => {}) });
    const first = t.send(SID, "hi").catch((e: unknown) => e);
    await expect(t.send(SID, "hi")).rejects.toThrow("local_director_send_starting");
    await t.abortSend(SID);
    expect(await first).toBeInstanceOf(SendStoppedBeforeTurnError);
    expect(p.names()).toEqual([]);
  });

  test.each([
    ["the cancel lands", "cancel-first", "local_director_cancelled"],
    ["the turn ends as Stop is pressed", "send-first", undefined],
  ])("Stop when %s", async (_name, order, card) => {
    const cancels: Deferred[] = [];
    const p = program({ cancel_director_turn: () => new Promise((resolve, reject) => cancels.push({ resolve, reject })) });
    const { t, state } = turns(p);
    const sent = t.send(SID, "hi", [], [], { launchBlock: false }).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(10);
    const stop = t.abortSend(SID);
    expect(t.abortSend(SID)).toBe(stop);
    await vi.advanceTimersByTimeAsync(0);
    expect(state().cancellingSessionIds).toEqual([SID]);
    if (order === "send-first") {
      p.sends[0].resolve({ assistantText: "done" });
      await vi.advanceTimersByTimeAsync(0);
      cancels[0].resolve({ operationId: OP, state: "completed" });
    } else {
      cancels[0].resolve({ operationId: OP, state: "cancelled" });
      await vi.advanceTimersByTimeAsync(0);
      p.sends[0].reject(new CommandError("send_director_message", "local_director_cancelled"));
    }
    await stop;
    await sent;
    expect(state().turnFailures[SID]?.code).toBe(card);
    expect(state().sendingSessionIds).toEqual([]);
    expect(state().cancellingSessionIds).toEqual([]);
  });

  test("a cancel whose answer breaks its contract is an error and the turn goes on", async () => {
    const p = program({ cancel_director_turn: () => ({ operationId: "other", state: "cancelled" }) });
    const { t, state } = turns(p);
    void t.send(SID, "hi", [], [], { launchBlock: false }).catch(() => {});
    await vi.advanceTimersByTimeAsync(10);
    await expect(t.abortSend(SID)).rejects.toThrow("director_cancel_contract_invalid");
    expect(state().sendingSessionIds).toEqual([SID]);
    expect(state().cancellingSessionIds).toEqual([]);
  });
});

describe("parked sends", () => {
  const busy = () => new CommandError("send_director_message", `director_operation_project_busy;chat=${OTHER}`);

  test("a busy project parks the send; it goes once the other chat's turn ends", async () => {
    let live = [OTHER];
    let first = true;
    const p = program({
      live_turn_chat_ids: () => live,
      send_director_message: () => {
        if (first) {
          first = false;
          return busy();
        }
        return { assistantText: "ok" };
      },
    });
    const { t, state } = turns(p);
    await expect(t.send(SID, "make it red", [], [], { launchBlock: false })).rejects.toBeInstanceOf(SendParkedError);
    expect(state().parkedSends[SID]).toEqual({ text: "make it red", attachmentPaths: [], assetReferences: [], busyChatId: OTHER });
    await vi.advanceTimersByTimeAsync(1500);
    expect(p.names().filter((n) => n === "send_director_message")).toHaveLength(1);
    live = [];
    await vi.advanceTimersByTimeAsync(1500);
    expect(p.calls.filter(([n]) => n === "send_director_message").map(([, a]) => a.message)).toEqual(["make it red", "make it red"]);
    expect(state().parkedSends).toEqual({});
  });

  test("two pages: only the page that still holds the claim sends it", async () => {
    const p = program({ live_turn_chat_ids: () => [OTHER], send_director_message: () => busy() });
    const a = turns(p);
    await expect(a.t.send(SID, "hello", [], [], { launchBlock: false })).rejects.toBeInstanceOf(SendParkedError);
    // Another page of this origin claims the entry (a reload that reclaimed it).
    const key = `zembrook.desktop.parked-send.v1:${encodeURIComponent(SID)}`;
    const entry = JSON.parse(localStorage.getItem(key)!) as Record<string, unknown>;
    localStorage.setItem(key, JSON.stringify({ ...entry, owner: "page-b" }));
    await vi.advanceTimersByTimeAsync(1500);
    expect(a.state().parkedSends).toEqual({});
    expect(JSON.parse(localStorage.getItem(key)!)).toMatchObject({ owner: "page-b" });
  });

  test.each([
    ["under 10 s: another live page's", 5_000, "left", ""],
    ["under 10 min: parked here", 5 * 60_000, "parked", ""],
    ["older: back to the draft", 11 * 60_000, "removed", "old text"],
  ])("a stored entry %s", (_name, age, outcome, draft) => {
    const key = `zembrook.desktop.parked-send.v1:${encodeURIComponent(SID)}`;
    localStorage.setItem(key, JSON.stringify({ text: "old text", attachmentPaths: [], assetReferences: [], busyChatId: OTHER, heartbeatAt: Date.now() - age }));
    localStorage.setItem("zembrook.desktop.parked-send.v1:%E0%A4%A", "{broken");
    const { t, state } = turns(program());
    t.reclaimParkedSends();
    expect(Object.keys(state().parkedSends)).toEqual(outcome === "parked" ? [SID] : []);
    expect(localStorage.getItem(key) === null).toBe(outcome === "removed");
    if (outcome === "parked") expect(JSON.parse(localStorage.getItem(key)!)).toMatchObject({ owner: "page-a" });
    expect(readDraft(SID)).toBe(draft);
    expect(localStorage.getItem("zembrook.desktop.parked-send.v1:%E0%A4%A")).toBeNull();
  });
});

describe("first-turn retry and failure cards", () => {
  const unbuilt = () => snap({ activeChatUnbuilt: true });

  test("the first failed turn of an unbuilt project is retried once after 3 s; the next failure shows its card", async () => {
    const p = program({ app_snapshot: unbuilt, send_director_message: () => new CommandError("send_director_message", "local_director_unavailable") });
    const { t, state } = turns(p);
    await t.refresh(SID);
    await expect(t.send(SID, "a platformer", [], [], { launchBlock: false })).rejects.toBeInstanceOf(SendRetryingError);
    expect(localStorage.getItem(FIRST_TURN_KEY)).toBe("retried");
    await vi.advanceTimersByTimeAsync(2999);
    expect(p.names().filter((n) => n === "send_director_message")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await vi.advanceTimersByTimeAsync(400);
    const sends = p.calls.filter(([n]) => n === "send_director_message").map(([, a]) => a);
    expect(sends).toHaveLength(2);
    expect(sends[1]).toMatchObject({ message: "a platformer", shown: "Retrying…" });
    expect(state().turnFailures[SID]).toMatchObject({ code: "local_director_unavailable", sent: { text: "a platformer" } });
    // Later first turns are never retried.
    await expect(t.send(SID, "again", [], [], { launchBlock: false })).rejects.toThrow("local_director_unavailable");
  });

  test.each([
    ["a turn that streamed", "streamed"],
    ["a cancelled turn", "cancelled"],
    ["a built project", "built"],
  ])("no retry for %s", async (_n, kind) => {
    const code = kind === "cancelled" ? "local_director_cancelled" : "local_director_unavailable";
    const p = program({
      app_snapshot: kind === "built" ? () => snap({ activeChatUnbuilt: false }) : unbuilt,
      send_director_message: () => new Promise((_r, reject) => setTimeout(() => reject(new CommandError("send_director_message", code)), 2000)),
    });
    const { t } = turns(p);
    await t.refresh(SID);
    const sent = t.send(SID, "x", [], [], { launchBlock: false });
    const caught = sent.catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(400);
    if (kind === "streamed") t.noteStreamed(CHAT);
    await vi.advanceTimersByTimeAsync(2000);
    expect(await caught).not.toBeInstanceOf(SendRetryingError);
    expect(localStorage.getItem(FIRST_TURN_KEY)).toBeNull();
  });

  test("stored failures become cards once each; a dismissed one never comes back", async () => {
    const failure = { chatId: OTHER, operationId: OP, code: "local_director_rate_limited", text: "make it", failedAt: "2026-03-01T10:00:00Z" };
    const p = program({ app_snapshot: () => snap({ chatTurnFailures: [failure, { chatId: OTHER, code: 5 }] }) });
    const { t, state } = turns(p);
    await t.refresh(SID);
    const other = `local:${OTHER}`;
    expect(state().turnFailures[other]).toMatchObject({ code: "local_director_rate_limited", operationId: OP, sent: { text: "make it" } });
    expect(state().failedSessionIds).toEqual([other]);
    t.dismissTurnFailure(other);
    const again = turns(p);
    await again.t.refresh(SID);
    expect(again.state().turnFailures).toEqual({});
  });
});

describe("repairs", () => {
  test.each([
    ["few lines fit whole", 3, 0],
    ["many lines stop at the cap and are counted", 200, 1],
  ])("%s", (_n, count, counted) => {
    const items = Array.from({ length: count }, (_, i) => `res://scripts/enemy_${i}.gd: Parse Error: unexpected token at line ${i}`);
    const text = scriptsRepairText(items);
    expect(text.length).toBeLessThanOrEqual(REPAIR_TEXT_MAX);
    expect(/…and \d+ more the check listed\.$/m.test(text)).toBe(counted === 1);
    if (counted) {
      const shown = text.split("\n").filter((l) => l.startsWith("- res://")).length;
      expect(text).toContain(`- …and ${count - shown} more the check listed.`);
    }
  });

  test("a long line is left out while later short ones still fit", () => {
    const text = repairRequest("H", ["a", "x".repeat(5000), "b"], "T", (n) => `more ${n}`);
    expect(text).toBe("H\n- a\n- b\nmore 1\nT");
  });

  test("a repair turn's outcome never starts another repair", async () => {
    const p = program({ send_director_message: () => ({ assistantText: "", scriptsUnloadable: ["res://a.gd"] }) });
    const { t } = turns(p);
    await t.send(SID, "go", [], [], { launchBlock: false });
    await vi.advanceTimersByTimeAsync(5000);
    const messages = p.calls.filter(([n]) => n === "send_director_message").map(([, a]) => a.message as string);
    expect(messages).toHaveLength(2);
    expect(messages[1]).toMatch(/^Godot cannot load these scripts/);
  });
});

describe("refusals before any call", () => {
  test("a malformed operation id answers nothing", async () => {
    const p = program();
    const { t } = turns(p);
    await expect(t.answerPeekedAsk("11111111-2222-3333-8444-555555555555", {}, null)).rejects.toThrow("director_operation_id_invalid");
    await expect(t.answerAsk(SID, {}, null)).rejects.toThrow("local_desktop_ask_operation_missing");
    expect(p.calls).toEqual([]);
  });

  test.each([
    [[], false],
    [[SID], true],
    [[SID, SID], false],
    [["chat_x"], false],
    [Array.from({ length: 501 }, (_, i) => `local:chat_${i}`), false],
  ])("chat deletion selection %#", (ids, ok) => {
    if (ok) expect(() => checkChatDeleteSelection(ids)).not.toThrow();
    else expect(() => checkChatDeleteSelection(ids)).toThrow("chat_delete_selection_invalid");
  });

  test("a refused turn mode puts the previous pick back", async () => {
    const p = program({ set_chat_turn_mode: () => new CommandError("set_chat_turn_mode", "chat_not_found") });
    const { t } = turns(p);
    expect(t.turnModeOf(SID)).toBe("build");
    await expect(t.setTurnMode(SID, "ask")).rejects.toThrow("chat_not_found");
    expect(t.turnModeOf(SID)).toBe("build");
  });
});

describe("other chats' turns", () => {
  test("their output reads the list once per 300 ms with one read in flight; a turn that ends off screen is unread; the watch stops when none runs", async () => {
    let live = [OTHER];
    const slow: Deferred[] = [];
    let hold = false;
    const p = program({
      live_turn_chat_ids: () => live,
      app_snapshot: (a) => {
        const answer = snap({ activeProjectRead: false, chatsAsking: live.length ? [OTHER] : [], chatsAskingAgents: { [OTHER]: "Artist" }, chatsRunningAgents: { [OTHER]: 2 } });
        expect(a).toEqual({ chatId: CHAT, chatsOnly: true });
        return hold ? new Promise((resolve) => slow.push({ resolve, reject: () => {} })).then(() => answer) : answer;
      },
    });
    const { t, state } = turns(p);
    const lists = () => p.calls.filter(([n]) => n === "app_snapshot").length;
    t.noteStreamed(OTHER);
    t.noteStreamed(OTHER);
    await vi.advanceTimersByTimeAsync(299);
    expect(lists()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(lists()).toBe(1);
    expect(state().askingSessionIds).toEqual([`local:${OTHER}`]);
    expect(state().askingAgents).toEqual({ [`local:${OTHER}`]: "Artist" });
    expect(state().runningAgents).toEqual({ [`local:${OTHER}`]: 2 });
    const seen = state().liveElsewhere[`local:${OTHER}`];
    expect(seen).toBeTypeOf("number");
    // A flood while a read is in flight folds into one more read after it.
    hold = true;
    t.noteStreamed(OTHER);
    await vi.advanceTimersByTimeAsync(300);
    expect(lists()).toBe(2);
    for (let i = 0; i < 30; i++) t.noteStreamed(OTHER);
    await vi.advanceTimersByTimeAsync(1000);
    expect(lists()).toBe(2);
    hold = false;
    slow[0].resolve(null);
    await vi.advanceTimersByTimeAsync(300);
    expect(lists()).toBe(3);
    expect(state().liveElsewhere[`local:${OTHER}`]).toBe(seen);
    // The turn ends without more output: the cheap watch sees it and the
    // list is read once more.
    live = [];
    await vi.advanceTimersByTimeAsync(1500 + 300);
    expect(lists()).toBe(4);
    expect(state().liveElsewhere).toEqual({});
    expect(state().askingSessionIds).toEqual([]);
    expect(state().unreadSessionIds).toEqual([`local:${OTHER}`]);
    const calls = p.calls.length;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(p.calls.length).toBe(calls);
    t.setChatUnread(`local:${OTHER}`, false);
    expect(state().unreadSessionIds).toEqual([]);
  });

  test("nothing is read for them after dispose", async () => {
    const p = program({ live_turn_chat_ids: () => [OTHER] });
    const { t } = turns(p);
    t.noteStreamed(OTHER);
    await vi.advanceTimersByTimeAsync(300);
    const calls = p.calls.length;
    t.dispose();
    t.noteStreamed(OTHER);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(p.calls.length).toBe(calls);
  });
});

describe("a send that names the text to show", () => {
  test("the stored message takes the bubble's place and keeps showing that text", async () => {
    const long = "Godot cannot load these scripts: a.gd. Fix every one.";
    let stored: unknown[] = [];
    const p = program({ app_snapshot: () => snap({ messages: stored }) });
    const { t, state } = turns(p);
    void t.send(SID, long, [], [], { shown: "Fixing script errors…", launchBlock: false }).catch(() => {});
    await vi.advanceTimersByTimeAsync(0);
    expect(state().optimistic[SID]).toMatchObject({ text: "Fixing script errors…", message: long });
    stored = [msg("u9", "user", long, 0, new Date(Date.now()).toISOString())];
    await t.readFull(CHAT);
    expect(state().optimistic[SID]).toBeUndefined();
    expect(state().displayTexts[SID]).toEqual({ u9: "Fixing script errors…" });
  });
});
