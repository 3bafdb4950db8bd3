// The chat's next-session ask: raised by a stop after Play, once a day per
// game, hidden while a turn runs, and what an answer leaves shown.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeAll, beforeEach, expect, test } from "vitest";
import { DesktopLocalChatNextSession, useChatNextSessionAsk } from "./NextSession";
import type { Invoke } from "./nextSession";

beforeAll(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
});

let root: Root | null = null;
let host: HTMLDivElement;
let calls: [string, unknown][];
let rows: [string, unknown][];

beforeEach(() => {
  window.localStorage.clear();
  calls = [];
  rows = [];
  host = document.createElement("div");
  document.body.append(host);
});
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  host.remove();
});

type Inputs = { stops: number; available?: boolean; running?: boolean; answer?: () => unknown; now?: number };

function Chat({ stops, available = true, running = false, answer = () => false, now = 0 }: Inputs) {
  const invoke: Invoke = (command, args) => {
    calls.push([command, args]);
    return Promise.resolve().then(answer);
  };
  const part = useChatNextSessionAsk({
    chatId: "chat_1",
    offerKey: "game:/g/Star",
    game: "Star Hopper",
    step: "Add a boss",
    invoke,
    report: (name, meta) => void rows.push([name, meta]),
    stoppedAfterPlay: stops,
    available,
    turnRunning: running,
    now,
  });
  return <DesktopLocalChatNextSession part={part} now={now} />;
}

const draw = (inputs: Inputs) =>
  act(() => {
    root ??= createRoot(host);
    root.render(<Chat now={Date.now()} {...inputs} />);
  });

const button = (name: string) => [...host.querySelectorAll("button")].find((b) => b.textContent === name);

async function settle(deadlineMs = 2000): Promise<void> {
  const until = Date.now() + deadlineMs;
  while (host.textContent?.includes("Saving…")) {
    if (Date.now() > until) throw new Error("still saving");
    await act(() => new Promise((r) => setTimeout(r, 0)));
  }
}

test("a stop after Play raises the ask once a day; a running turn hides it", () => {
  draw({ stops: 0 });
  expect(host.textContent).toBe("");
  draw({ stops: 1 });
  expect(host.textContent).toContain("Next session on Star Hopper?");
  expect(rows).toEqual([["desktop.next_session_ask_shown", { arm: "shown", surface: "chat" }]]);
  draw({ stops: 1, running: true });
  expect(host.textContent).toBe("");
  draw({ stops: 1 });
  expect(host.textContent).toContain("Next session on Star Hopper?");
  act(() => button("No reminder")!.click());
  expect(host.textContent).toBe("");
  draw({ stops: 2 });
  expect(host.textContent).toBe("");
  expect(rows.map((r) => r[0])).toEqual(["desktop.next_session_ask_shown", "desktop.next_session_answered"]);
});

test("held out of the feature, a stop only marks the day", () => {
  draw({ stops: 0, available: false });
  draw({ stops: 1, available: false });
  expect(host.textContent).toBe("");
  expect(rows).toEqual([["desktop.next_session_ask_shown", { arm: "held_out", surface: "chat" }]]);
});

test("a plan made in the chat stays shown with its reminder line; Change offers Cancel in place of No reminder", async () => {
  draw({ stops: 0, answer: () => Promise.reject(new Error("Command schedule_next_session_notice not found")) });
  draw({ stops: 1, answer: () => Promise.reject(new Error("Command schedule_next_session_notice not found")) });
  act(() => button("Next week")!.click());
  expect(host.textContent).toContain("Saving…");
  await settle();
  expect(host.textContent).toMatch(/^Next session .* at 7:00\sPM/);
  expect(host.textContent).toContain("The reminder couldn't be set. The session time is kept here.");
  expect(calls.map((c) => c[0])).toEqual(["schedule_next_session_notice"]);
  act(() => button("Change")!.click());
  expect(button("No reminder")).toBeUndefined();
  act(() => button("Cancel")!.click());
  expect(host.textContent).toMatch(/^Next session /);
  act(() => button("Cancel")!.click());
  await settle();
  expect(calls.map((c) => c[0])).toEqual(["schedule_next_session_notice", "cancel_next_session_notice"]);
  expect(host.textContent).toBe("");
});
