import { beforeEach, expect, test } from "vitest";
import { MessageQueues } from "./queue";
import { QueueDrain } from "./drain";
import { emptyConversation, SendParkedError, SendStoppedBeforeTurnError, type ConversationState } from "../../controller/turns";
import { CommandError } from "../../ipc/errors";
import type { Timers } from "../../shell/timers";

beforeEach(() => localStorage.clear());

const S = "local:chat_a";
const O = "local:chat_b";
const text = (t: string) => ({ text: t, attachments: [], assets: [] });

// A hand-run clock for the drain's timers.
function clock() {
  let now = 0;
  const due: { at: number; fn: () => void; id: number }[] = [];
  let next = 0;
  const timers: Timers = {
    now: () => now,
    set: (fn, ms) => (due.push({ at: now + ms, fn, id: ++next }), next),
    clear: (h) => {
      const i = due.findIndex((d) => d.id === h);
      if (i >= 0) due.splice(i, 1);
    },
  };
  const run = async (ms: number) => {
    now += ms;
    for (;;) {
      due.sort((a, b) => a.at - b.at);
      if (!due.length || due[0].at > now) break;
      due.shift()!.fn();
      await Promise.resolve();
    }
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  return { timers, run };
}

function setup(outcome: () => Promise<unknown> = () => new Promise(() => {})) {
  const queues = new MessageQueues();
  const { timers, run } = clock();
  let c: ConversationState = emptyConversation();
  const sent: { sessionId: string; text: string; kind: unknown }[] = [];
  const turns = {
    send: (sessionId: string, t: string, _a?: string[], _r?: unknown[], o?: { turnKind?: string }) => {
      sent.push({ sessionId, text: t, kind: o?.turnKind });
      return outcome() as never;
    },
    turnModeOf: (s: string) => (s === O ? ("ask" as const) : ("build" as const)),
  };
  const drain = new QueueDrain(turns, queues, timers, () => c);
  queues.subscribe(() => drain.poke());
  const set = (patch: Partial<ConversationState>) => {
    c = { ...c, ...patch };
    drain.poke();
  };
  return { queues, drain, sent, set, run };
}

test("a chat not open sends its queue one message per turn, in order, in its own turn mode", async () => {
  const t = setup();
  t.queues.add(S, text("one"));
  t.queues.add(S, text("two"));
  t.queues.add(O, text("ask this"));
  t.set({ sendingSessionIds: [S] });
  await t.run(0);
  expect(t.sent.map((x) => [x.text, x.kind])).toEqual([["ask this", "ask"]]);
  // The first leaves when the turn ends; the second waits for the next turn.
  t.set({ sendingSessionIds: [] });
  await t.run(0);
  expect(t.sent.map((x) => x.text)).toEqual(["ask this", "one"]);
  t.set({ sendingSessionIds: [S] });
  await t.run(0);
  expect(t.sent.length).toBe(2);
});

test("an open chat's queue is left to its screen", async () => {
  const t = setup();
  t.queues.add(S, text("one"));
  const let_go = t.queues.attach(S);
  await t.run(0);
  t.drain.check();
  expect(t.sent).toEqual([]);
  let_go();
  await t.run(0);
  expect(t.sent.map((x) => x.text)).toEqual(["one"]);
});

test("a new failure pauses the queue; a paused queue sends nothing", async () => {
  const t = setup();
  t.set({ sendingSessionIds: [S] });
  t.queues.add(S, text("one"));
  await t.run(0);
  t.set({ sendingSessionIds: [], turnFailures: { [S]: { code: "director_model_unavailable", sent: null } } });
  await t.run(0);
  expect(t.sent).toEqual([]);
  expect(t.queues.get(S).paused).toBe("failed");
  t.queues.resume(S);
  await t.run(0);
  expect(t.sent.map((x) => x.text)).toEqual(["one"]);
});

test.each([
  ["a refused send", () => Promise.reject(new CommandError("send_director_message", "director_model_unavailable")), "failed", 1],
  ["stopped before the turn", () => Promise.reject(new SendStoppedBeforeTurnError()), "stopped", 1],
  ["a parked send", () => Promise.reject(new SendParkedError("chat_b")), null, 0],
])("%s: what is kept", async (_name, outcome, paused, kept) => {
  const t = setup(outcome);
  t.queues.add(S, text("one"));
  await t.run(0);
  expect(t.sent.length).toBe(1);
  expect(t.queues.get(S).paused).toBe(paused);
  expect(t.queues.get(S).messages.map((m) => m.message.text)).toEqual(kept ? ["one"] : []);
  expect(t.queues.get(S).inFlight).toBe(false);
});

test("joining messages the turn did not take come back to the front after the grace time", async () => {
  const t = setup();
  t.queues.add(S, text("later"));
  t.queues.add(S, text("taken"));
  t.queues.add(S, text("missed"));
  const [, taken, missed] = t.queues.get(S).messages;
  t.set({ sendingSessionIds: [S] });
  t.queues.join(S, { id: taken.id });
  t.queues.join(S, { id: missed.id });
  const step = "ZEMBROOK_ACTION:" + JSON.stringify({ callId: `turn.${taken.id}`, tool: "creator_message", status: "done" });
  t.set({ sendingSessionIds: [], messages: { [S]: [{ id: "m1", role: "assistant", content: step, createdAt: 1, revision: 1 } as never] } });
  await t.run(0);
  expect(t.queues.get(S).joining.map((j) => j.message.text)).toEqual(["missed"]);
  expect(t.sent).toEqual([]);
  await t.run(3000);
  expect(t.queues.get(S).joining).toEqual([]);
  expect(t.sent.map((x) => x.text)).toEqual(["missed"]);
  expect(t.queues.get(S).messages.map((m) => m.message.text)).toEqual(["later"]);
});

test("a deleted chat's queue goes, from the page and from storage", async () => {
  const t = setup();
  t.set({ sendingSessionIds: [S, O] });
  t.queues.add(S, text("one"));
  t.queues.add(O, text("kept"));
  t.drain.forget([S]);
  await t.run(0);
  expect(t.queues.sessions()).toEqual([O]);
  expect(Object.keys(JSON.parse(localStorage.getItem("zembrook.desktop.queued-sends.v1")!) as Record<string, unknown>)).toEqual([O]);
  expect(new MessageQueues().sessions()).toEqual([O]);
});
