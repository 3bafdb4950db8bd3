import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { DirectorTurns, emptyConversation, SendParkedError, SendRetryingError, SendStoppedBeforeTurnError, checkChatDeleteSelection, FIRST_TURN_KEY, type ConversationState, type TurnsHost } from "./turns";
import { repairRequest, scriptsRepairText, REPAIR_TEXT_MAX } from "./repairs";
import { LocalSync } from "../ipc/localSync";
import { CommandError } from "../ipc/errors";
import type { Invoke } from "../ipc/core";
import type { Chat } from "../ipc/contracts/snapshot";
import type { Timers } from "../shell/timers";
import { readDraft } from "../shell/chatStorage";
import { markFirstMessage, readFirstMessage, updatePromptsShow } from "../updates/firstMessage";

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
    // As the shell of an official build posts them.
    report: (eventName, metadata) => void p.sync.invoke("report_unsigned_desktop_event", { eventName, metadata }).catch(() => {}),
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
    await t.refreshDuringTurn(CHAT);
    await t.refreshDuringTurn(OTHER);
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

describe("cards after a turn", () => {
  const BRIEF = { title: "Moth Lamp", game: "A moth follows lamps.", looks: "Soft ink.", firstPlayable: "One street.", nextSteps: ["Add wind"] };
  const events = (p: ReturnType<typeof program>) => p.calls.filter(([n]) => n === "report_unsigned_desktop_event").map(([, a]) => a);

  async function settle(t: DirectorTurns, p: ReturnType<typeof program>, result: unknown, sessionId = SID) {
    const sent = t.send(sessionId, "make it", [], [], { launchBlock: false });
    await vi.advanceTimersByTimeAsync(0);
    p.sends.at(-1)!.resolve(result);
    await sent;
  }

  test("a brief card the screen never draws is reported after ten seconds, with why; a drawn one is not", async () => {
    const p = program();
    let active: string | null = SID;
    const { t, state } = turns(p, { activeSessionId: () => active });
    await settle(t, p, { assistantText: "plan", brief: BRIEF });
    expect(state().briefCard).toMatchObject({ sessionId: SID, source: "card", brief: { title: "Moth Lamp" } });
    await vi.advanceTimersByTimeAsync(9999);
    expect(events(p).filter((e) => e.eventName === "desktop.brief_card_missing")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(events(p).filter((e) => e.eventName === "desktop.brief_card_missing")).toEqual([{ eventName: "desktop.brief_card_missing", metadata: { reason: "not_drawn", host: "window" } }]);
    // The same brief again is not shown again.
    await settle(t, p, { assistantText: "plan", brief: BRIEF });
    expect(state().briefCard).toBeNull();
    // A new brief, drawn: nothing reported.
    await settle(t, p, { assistantText: "plan", brief: { ...BRIEF, title: "Moth Lamp 2" } });
    t.noteBriefDrawn(SID, true);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(events(p).filter((e) => e.eventName === "desktop.brief_card_missing")).toHaveLength(1);
    // A brief for a chat that is not on screen.
    await settle(t, p, { assistantText: "plan", brief: { ...BRIEF, title: "Moth Lamp 3" } });
    active = `local:${OTHER}`;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(events(p).filter((e) => e.eventName === "desktop.brief_card_missing").at(-1)?.metadata).toEqual({ reason: "chat_not_shown", host: "window" });
    t.dispose();
  });

  test("Go hands the brief over and it never comes back; a new send clears the chat's cards; the beside chat keeps its own", async () => {
    const OSID = `local:${OTHER}`;
    const p = program({ chat_messages: () => [] });
    const { t, state } = turns(p);
    await settle(t, p, { assistantText: "plan", brief: BRIEF });
    expect(t.approveBrief(SID)).toMatchObject({ title: "Moth Lamp" });
    expect(state().briefCard).toBeNull();
    await settle(t, p, { assistantText: "plan", brief: BRIEF });
    expect(state().briefCard).toBeNull();
    await settle(t, p, { assistantText: "built", playWhenDone: { tryFirst: "Jump" }, nextSteps: [{ label: "Add a boss" }] });
    expect(state().buildReady).toMatchObject({ id: 1, tryFirst: "Jump" });
    expect(state().nextStepsCard?.steps.map((s) => s.label)).toEqual(["Add a boss"]);
    await settle(t, p, { assistantText: "more", nextSteps: [{ label: "Add fog" }] }, OSID);
    await t.showBeside(OSID);
    expect(state().besideCards?.nextStepsCard?.steps.map((s) => s.label)).toEqual(["Add fog"]);
    expect(state().nextStepsCard?.steps.map((s) => s.label)).toEqual(["Add a boss"]);
    const sending = t.send(SID, "again", [], [], { launchBlock: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(state().buildReady).toBeNull();
    expect(state().nextStepsCard).toBeNull();
    expect(state().besideCards?.nextStepsCard).not.toBeNull();
    p.sends.at(-1)!.resolve({ assistantText: "" });
    await sending;
    t.dispose();
  });

  test("the window leaves a chat's cards to the editor dock that shows it", async () => {
    const p = program({ app_snapshot: () => snap({ chatHost: "dock", hostChatId: CHAT }) });
    const { t, state } = turns(p);
    await t.refresh(SID);
    await settle(t, p, { assistantText: "built", nextSteps: [{ label: "Add a boss" }] });
    expect(state().nextStepsCard).toBeNull();
    t.dispose();
  });

  test("the dock tells the editor's game bar what Next offers, once per change, only while the game runs", async () => {
    const p = program({ show_game_next: () => null });
    let running = false;
    const { t } = turns(p, { host: "dock", editorChatId: () => CHAT, gameRunning: () => running });
    await settle(t, p, { assistantText: "built", nextSteps: [{ label: "Add a boss" }] });
    expect(p.names()).not.toContain("show_game_next");
    running = true;
    t.setChatUnread(SID, true);
    t.setChatUnread(SID, false);
    expect(p.calls.filter(([n]) => n === "show_game_next").map(([, a]) => a)).toEqual([{ chatId: CHAT, step: "Add a boss", source: "ai", working: false, afterPlay: false }]);
    t.dismissNextSteps(SID);
    expect(p.calls.filter(([n]) => n === "show_game_next").at(-1)?.[1]).toMatchObject({ step: "", source: "" });
    t.dispose();
  });
});

describe("after a turn and after a cancel", () => {
  const staged = (extra: Record<string, unknown> = {}) => snap({ activeChatCapability: "stage", activeChatFolderStatus: "ok", ...extra });

  test("the chat is read and a staged project reconciled; a project that is not staged is only read", async () => {
    let answer = staged();
    const p = program({ app_snapshot: () => answer, reconcile_project: () => null });
    const { t } = turns(p);
    await t.refreshAfter(SID, "director_terminal_post_refresh_failed");
    expect(p.calls.filter(([n]) => n === "reconcile_project").map(([, a]) => a)).toEqual([{ chatId: CHAT }]);
    answer = snap({ activeChatCapability: "inspect", activeChatFolderStatus: "ok" });
    await t.refreshAfter(SID, "director_terminal_post_refresh_failed");
    expect(p.calls.filter(([n]) => n === "reconcile_project")).toHaveLength(1);
  });

  test.each([
    ["a reconcile that never answers", { reconcile_project: () => new Promise(() => {}) }, "director_cancel_post_refresh_failed:timeout:reconcile"],
    ["a read that never answers", { app_snapshot: () => new Promise(() => {}) }, "director_cancel_post_refresh_failed:timeout:refresh"],
    ["a dropped bridge, then a hang", { reconcile_project: (() => { let n = 0; return () => (n++ === 0 ? new CommandError("reconcile_project", "bridge_disconnected") : new Promise(() => {})); })() }, "director_cancel_post_refresh_failed:bridge_disconnected:timeout:reconcile"],
    ["a refusal", { reconcile_project: () => new CommandError("reconcile_project", "project_scan_failed:disk") }, "director_cancel_post_refresh_failed:project_scan_failed:disk"],
  ])("%s is published under the cancel's code and reported as a failed refresh", async (_n, table, want) => {
    const p = program({ app_snapshot: () => staged(), ...table });
    const { t, state } = turns(p);
    const done = t.refreshAfter(SID, "director_cancel_post_refresh_failed");
    await vi.advanceTimersByTimeAsync(180_001);
    await done;
    expect(state().error).toBe(want);
    expect(p.calls.filter(([n, a]) => n === "report_unsigned_desktop_event" && a.eventName === "desktop.action_failed").map(([, a]) => (a.metadata as { action: string }).action)).toEqual(["refresh_project"]);
  });

  test("a chat that is gone is not an error", async () => {
    const p = program({ app_snapshot: () => new CommandError("app_snapshot", "chat_not_found") });
    const { t, state } = turns(p);
    await t.refreshAfter(SID, "director_terminal_post_refresh_failed");
    expect(state().error).toBeNull();
  });
});

test("a question the transcript does not show: at the third miss it is reported once for the operation, followed and read", async () => {
  const p = program({ app_snapshot: () => snap({ chatsAsking: [CHAT], activeChatLiveOperationId: OP }) });
  const { t, state } = turns(p);
  await t.refresh(SID);
  expect(state().sendingSessionIds).toEqual([SID]);
  const missing = () => p.calls.filter(([n, a]) => n === "report_unsigned_desktop_event" && a.eventName === "desktop.question_card_missing");
  await vi.advanceTimersByTimeAsync(5999);
  expect(missing()).toEqual([]);
  await vi.advanceTimersByTimeAsync(1);
  expect(missing().map(([, a]) => a.metadata)).toEqual([{ following: true, host: "window" }]);
  await vi.advanceTimersByTimeAsync(12_000);
  expect(missing()).toHaveLength(1);
  // Shown: no more misses counted.
  t.noteAskWaiting(SID, true, null, "Which colour?");
  t.dispose();
});

describe("undoing the director's last code change", () => {
  const journal = { recorded: true, document: { schemaVersion: "zembrook.directorCodeChange.v1", changes: [{ changeId: "c1", path: "res://scripts/./player.gd", sourceBefore: "extends Node\n", atUnixMs: 1 }] } };

  test("the last change's file goes back to its source before, and the chat is read again", async () => {
    const p = program({ director_code_journal: () => journal, revert_director_code_change: () => null });
    const { t } = turns(p);
    await expect(t.undoDirectorCodeChange(SID)).resolves.toEqual({ ok: true, changeId: "c1", relativePath: "scripts/player.gd" });
    expect(p.calls.filter(([n]) => n === "revert_director_code_change").map(([, a]) => a)).toEqual([{ chatId: CHAT, relativePath: "scripts/player.gd", source: "extends Node\n" }]);
    expect(p.names().at(-1)).toBe("app_snapshot");
  });

  test("a change that is no longer the last one recorded is refused before any revert", async () => {
    const p = program({ director_code_journal: () => journal, revert_director_code_change: () => null });
    const { t } = turns(p);
    await expect(t.undoDirectorCodeChange(SID, "c0")).resolves.toMatchObject({ ok: false, reason: "director_code_change_not_journalled" });
    expect(p.names()).not.toContain("revert_director_code_change");
  });
});

describe("repair after a turn that added project findings", () => {
  const scan = { cardState: "broken", findings: [{ severity: "blocking", title: "Main scene missing", detail: "res://main.tscn" }, { severity: "info", title: "Old import" }, { severity: "inspect_only", title: "Bad autoload" }] };

  test("the check's findings go back as one repair turn; a busy project is tried again after 5 s; the repair's outcome starts no other", async () => {
    const p = program({ developer_settings: () => ({ runAfterTurn: null, fixAfterTurn: null }), scan_folder: () => scan });
    const { t, state } = turns(p);
    const first = t.send(SID, "add a level", [], [], { launchBlock: false });
    await vi.advanceTimersByTimeAsync(0);
    p.sends[0].resolve({ assistantText: "done", projectFindingsAdded: "1 finding" });
    await first;
    await vi.advanceTimersByTimeAsync(0);
    expect(p.calls.filter(([n]) => n === "scan_folder").map(([, a]) => a)).toEqual([{ folderPath: `/games/${CHAT}` }]);
    const repairs = () => p.calls.filter(([n]) => n === "send_director_message").slice(1).map(([, a]) => a.message as string);
    expect(repairs()).toEqual(["This game will not open as it stands. The check found:\n- Main scene missing: res://main.tscn\n- Bad autoload\nPlease fix this in the project so it opens again, then tell me what you changed."]);
    // Busy with another chat: not parked, tried again after 5 s.
    p.sends[1].reject(new CommandError("send_director_message", `director_operation_project_busy;chat=${OTHER}`));
    await vi.advanceTimersByTimeAsync(0);
    expect(state().parkedSends).toEqual({});
    expect(state().turnFailures[SID]).toBeUndefined();
    await vi.advanceTimersByTimeAsync(4999);
    expect(repairs()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(repairs()).toHaveLength(2);
    p.sends[2].resolve({ assistantText: "fixed", projectFindingsAdded: "still" });
    await vi.advanceTimersByTimeAsync(200_000);
    expect(p.calls.filter(([n]) => n === "scan_folder")).toHaveLength(1);
    expect(repairs()).toHaveLength(2);
    t.dispose();
  });

  test("with fixAfterTurn off nothing is scanned or sent", async () => {
    const p = program({ developer_settings: () => ({ runAfterTurn: null, fixAfterTurn: "off" }), scan_folder: () => scan });
    const { t } = turns(p);
    const first = t.send(SID, "add a level", [], [], { launchBlock: false });
    await vi.advanceTimersByTimeAsync(0);
    p.sends[0].resolve({ assistantText: "done", projectFindingsAdded: "1 finding" });
    await first;
    await vi.advanceTimersByTimeAsync(1000);
    expect(p.names()).not.toContain("scan_folder");
    expect(p.calls.filter(([n]) => n === "send_director_message")).toHaveLength(1);
  });
});

test("the dock adopts the stored result of a turn it followed, once, asking until it names that operation", async () => {
  let live: string | null = OP;
  let reads = 0;
  const p = program({
    app_snapshot: () => snap({ activeChatLiveOperationId: live }),
    read_turn_result: () => (++reads < 3 ? { operationId: "00000000-0000-4000-8000-000000000009", result: { assistantText: "old" } } : { operationId: OP, result: { assistantText: "done", nextSteps: [{ label: "Add a boss" }] } }),
  });
  const { t, state } = turns(p, { host: "dock", editorChatId: () => CHAT });
  await t.refresh(SID);
  expect(state().sendingSessionIds).toEqual([SID]);
  live = null;
  await vi.advanceTimersByTimeAsync(1200);
  await vi.advanceTimersByTimeAsync(600);
  expect(reads).toBe(3);
  expect(state().nextStepsCard?.steps.map((s) => s.label)).toEqual(["Add a boss"]);
  await vi.advanceTimersByTimeAsync(5000);
  expect(reads).toBe(3);
  t.dispose();
});

test("in a browser tab a lost session ends the send as retrying, without a card, and the chat is read once the session is back", async () => {
  const p = program();
  let reconnect: (() => void) | null = null;
  const { t, state } = turns(p, { host: "browser", onReconnect: (fn) => (reconnect = fn) });
  const sent = t.send(SID, "hi", [], [], { launchBlock: false });
  await vi.advanceTimersByTimeAsync(0);
  p.sends[0].reject(new CommandError("send_director_message", "bridge_disconnected"));
  await expect(sent).rejects.toBeInstanceOf(SendRetryingError);
  expect(state().turnFailures[SID]).toBeUndefined();
  await vi.advanceTimersByTimeAsync(1000);
  const before = p.calls.filter(([n]) => n === "app_snapshot").length;
  reconnect!();
  await vi.advanceTimersByTimeAsync(0);
  expect(p.calls.filter(([n]) => n === "app_snapshot").length).toBe(before + 1);
  t.dispose();
});

test.each([
  [CHAT, SID],
  [null, null],
  ["../etc", null],
  [42, null],
])("the chat to reopen after an update: %s", async (answer, want) => {
  const p = program({ take_update_reopen_chat: () => answer });
  const { t, state } = turns(p);
  await expect(t.takeUpdateReopenChat()).resolves.toBe(want);
  expect(state().updateReopenedSessionId).toBe(want);
});

describe("chats", () => {
  const made = chat("chat_00000000-0000-4000-9000-000000000001");

  test("a new chat answers its session; unselected, the selected chat is read again; selected, the shell selects it", async () => {
    const p = program({ create_chat: () => made });
    const picked: string[] = [];
    const { t } = turns(p, { selectChat: (s) => picked.push(s) });
    await expect(t.newChat("New chat", "/games/a", { select: false })).resolves.toBe(`local:${made.id}`);
    expect(p.calls.filter(([n]) => n === "create_chat").map(([, a]) => a)).toEqual([{ title: "New chat", folderPath: "/games/a" }]);
    expect(p.calls.filter(([n]) => n === "app_snapshot").at(-1)?.[1]).toEqual({ chatId: CHAT });
    expect(picked).toEqual([]);
    await t.newChat("New chat", "/games/a", { select: true });
    expect(picked).toEqual([`local:${made.id}`]);
  });

  test.each(["", "   ", "x".repeat(161)])("a title of %j is refused before any call", async (title) => {
    const p = program({ rename_chat: () => made });
    const { t } = turns(p);
    await expect(t.renameChat(SID, title)).rejects.toThrow("chat_title_invalid");
    expect(p.names()).not.toContain("rename_chat");
  });
});

test("a motion-capture offer lands on the chat it names; a malformed one is dropped", () => {
  const p = program();
  const { t, state } = turns(p);
  const offer = { creature: "wolf", move: "pounce", action: "Leaps", chatId: CHAT, folderPath: "/g", seeds: [1], costUsdPerClip: 0.2, filmToken: "t" };
  t.noteMotionCaptureOffer({ ...offer, seeds: [] });
  expect(state().motionCaptureOffer).toBeNull();
  t.noteMotionCaptureOffer(offer);
  expect(state().motionCaptureOffer).toMatchObject({ creature: "wolf", chatId: CHAT });
  t.dismissMotionCaptureOffer(SID);
  expect(state().motionCaptureOffer).toBeNull();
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

describe("a fresh install's first message", () => {
  test.each([
    ["answered", (d: Deferred) => d.resolve({ assistantText: "done" })],
    ["failed", (d: Deferred) => d.reject("local_director_failed: no")],
  ] as const)("the record notes the send, then its end (%s); updates show again after", async (_, settle) => {
    markFirstMessage("armed", Date.now());
    const p = program();
    const { t } = turns(p);
    const sent = t.send(SID, "hi", [], [], { launchBlock: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(readFirstMessage(Date.now())).toEqual({ sent: true, turnEnded: false });
    expect(updatePromptsShow(Date.now(), false)).toBe(false);
    settle(p.sends[0]);
    await sent.catch(() => {});
    expect(readFirstMessage(Date.now())).toEqual({ sent: true, turnEnded: true });
    t.dispose();
  });
});
