import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from "vitest";
import { MessageQueues, type Outgoing } from "./queue";
import { canJoinTurn, queueHeader, useMessageQueue, type MessageQueue, type QueueDeps } from "./useMessageQueue";

beforeAll(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
});
beforeEach(() => localStorage.clear());

// The queue sends from a timer; the tests run the timers themselves.
const flush = () => act(() => void vi.runOnlyPendingTimers());
const S = "local:chat_a";
const text = (t: string): Outgoing => ({ text: t, attachments: [], assets: [] });
const file = { path: "/staged/1/a.png", kind: "image" as const, displayName: "a.png", byteLength: 10 };

describe("queue header", () => {
  test.each([
    [2, { paused: null, agents: 0, holder: null }, "2 queued · sends when this turn ends"],
    [1, { paused: null, agents: 1, holder: null }, "1 queued · sends when the background agent finishes"],
    [3, { paused: null, agents: 2, holder: null }, "3 queued · sends when the 2 background agents finish"],
    [1, { paused: null, agents: 0, holder: "Cave Diver" }, "1 queued · sends when the turn in Cave Diver ends"],
    [2, { paused: "stopped", agents: 2, holder: "Cave Diver" }, "Paused after Stop"],
    [2, { paused: "failed", agents: 0, holder: null }, "Paused: the last turn didn't finish"],
  ] as const)("%i with %j", (n, w, want) => {
    expect(queueHeader(n, w)).toBe(want);
  });
});

test.each([
  [text("short"), false, true],
  [text("short"), true, false],
  [text("é".repeat(8192)), false, true],
  [text("é".repeat(8192) + "x"), false, false],
  [{ text: "with a file", attachments: [file], assets: [] }, false, false],
])("joins the running turn: %#", (m, hosted, want) => {
  expect(canJoinTurn(m, hosted)).toBe(want);
});

// The hook in a real React root, its inputs changed by the test.
function mount(queues: MessageQueues, initial: Partial<QueueDeps>) {
  const sent: { text: string; settled: () => void }[] = [];
  let deps: QueueDeps = {
    running: false,
    busy: false,
    hosted: false,
    failureCode: null,
    messages: [],
    send: (m, settled) => {
      sent.push({ text: m.text, settled });
      return true;
    },
    sendIntoTurn: () => Promise.resolve(null),
    stopBlocking: vi.fn(),
    onJoinRefused: vi.fn(),
    ...initial,
  };
  let api: MessageQueue | null = null;
  function Probe() {
    api = useMessageQueue(S, deps, queues);
    return null;
  }
  const el = document.createElement("div");
  const root: Root = createRoot(el);
  act(() => root.render(<Probe />));
  return {
    sent,
    api: () => api!,
    set: (over: Partial<QueueDeps>) => {
      deps = { ...deps, ...over };
      act(() => root.render(<Probe />));
    },
    root,
  };
}

let mounted: { root: Root } | null = null;
beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  if (mounted) act(() => mounted!.root.unmount());
  mounted = null;
  vi.useRealTimers();
});

test("one message leaves per free turn; the next waits until the first send settles", () => {
  const q = new MessageQueues();
  const m = (mounted = mount(q, { running: true, busy: true }));
  act(() => {
    m.api().add(text("one"));
    m.api().add(text("two"));
  });
  m.set({ running: false, busy: false });
  flush();
  expect(m.sent.map((s) => s.text)).toEqual(["one"]);
  // The chat looks free again before the send has started its turn (a held
  // send in a browser tab): the second message must not race the first.
  m.set({ failureCode: null });
  flush();
  expect(m.sent.map((s) => s.text)).toEqual(["one"]);
  expect(q.get(S).inFlight).toBe(true);
  act(() => m.sent[0].settled());
  flush();
  expect(m.sent.map((s) => s.text)).toEqual(["one", "two"]);
});

test("a turn that failed pauses the queue; Resume sends on", () => {
  const q = new MessageQueues();
  const m = (mounted = mount(q, { running: true, busy: true }));
  act(() => m.api().add(text("one")));
  m.set({ running: false, busy: false, failureCode: "local_director_turn_timed_out" });
  flush();
  expect(q.get(S).paused).toBe("failed");
  expect(m.sent).toEqual([]);
  act(() => m.api().resume());
  flush();
  expect(m.sent.map((s) => s.text)).toEqual(["one"]);
});

test("Send now during a turn on the hosted models goes first when the turn ends", () => {
  const q = new MessageQueues();
  const into = vi.fn(() => Promise.resolve(null));
  const m = (mounted = mount(q, { running: true, busy: true, hosted: true, sendIntoTurn: into }));
  act(() => {
    m.api().add(text("one"));
    m.api().add(text("two"));
  });
  act(() => m.api().sendNow(q.get(S).messages[1].id));
  expect(into).not.toHaveBeenCalled();
  m.set({ running: false, busy: false });
  flush();
  expect(m.sent.map((s) => s.text)).toEqual(["two"]);
});

test("Send now while a parked send holds the chat stops what blocks it", () => {
  const q = new MessageQueues();
  const stop = vi.fn();
  const m = (mounted = mount(q, { running: false, busy: true, stopBlocking: stop }));
  act(() => m.api().add(text("one")));
  act(() => m.api().sendNow(q.get(S).messages[0].id));
  expect(stop).toHaveBeenCalledOnce();
  expect(m.sent).toEqual([]);
  expect(q.get(S).sendNowId).toBe(q.get(S).messages[0].id);
});

test("a message that cannot be sent goes back first and pauses the queue", () => {
  const q = new MessageQueues();
  const m = (mounted = mount(q, { running: true, busy: true, send: () => false }));
  act(() => {
    m.api().add(text("one"));
    m.api().add(text("two"));
  });
  m.set({ running: false, busy: false });
  flush();
  expect(q.get(S).paused).toBe("failed");
  expect(q.get(S).messages.map((x) => x.message.text)).toEqual(["one", "two"]);
  expect(q.get(S).inFlight).toBe(false);
});
