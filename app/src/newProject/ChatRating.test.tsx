// The rating note's send through the controller: an official build sends
// it (and shows a failure), an unofficial one sends nothing and says so.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeAll, beforeEach, expect, test, vi } from "vitest";
import { DesktopLocalChatRating } from "./ChatRating";
import { saveChatRatingStore } from "./chatRating";
import { DesktopLocalController } from "../shell/controller";
import { LocalSync } from "../ipc/localSync";
import { CommandError } from "../ipc/errors";
import type { Invoke } from "../ipc/core";
import { realTimers } from "../shell/timers";
import { scaled } from "../../build-support/testTime.mjs";

beforeAll(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
});

let root: Root | null = null;
let host: HTMLDivElement;

beforeEach(() => {
  window.localStorage.clear();
  host = document.createElement("div");
  document.body.append(host);
});
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  host.remove();
});

const timers = realTimers;
const context = { chatId: "chat_1", turns: 4, source: "local", family: "auto", host: "window" as const };

function controller(unofficial: boolean, sendFails: boolean) {
  const calls: [string, unknown][] = [];
  const invoke = (async (command: string, args?: unknown) => {
    calls.push([command, args]);
    if (command !== "report_unsigned_desktop_event" || sendFails) throw new CommandError(command, "network:offline");
    return null;
  }) as unknown as Invoke;
  const c = new DesktopLocalController({ sync: new LocalSync({ invoke, browserSession: false }), timers, listen: async () => () => {}, online: () => true, unofficial });
  return { c, calls };
}

const button = (name: string) => [...host.querySelectorAll("button")].find((b) => b.textContent === name) ?? null;

// Each try lets React apply what has arrived, then looks.
const settled = (check: () => void) =>
  vi.waitFor(
    async () => {
      await act(() => new Promise((r) => setTimeout(r, 0)));
      check();
    },
    { timeout: scaled(2000) },
  );

function type(box: HTMLTextAreaElement, text: string) {
  // Through the prototype's setter, so React sees the change.
  Reflect.set(HTMLTextAreaElement.prototype, "value", text, box);
  box.dispatchEvent(new Event("input", { bubbles: true }));
}

test.each([
  ["official, sent", false, false, "Thanks for the feedback.", "Send", true],
  ["official, failed", false, true, "Not sent. Check your connection.", "Try again", true],
  ["unofficial", true, false, "This build sends no feedback.", null, false],
])("%s", async (_name, unofficial, sendFails, shown, sendButton, posted) => {
  // Asked before in this chat at this turn count, so the line shows.
  saveChatRatingStore({ chats: { chat_1: { turns: 4, at: 0, answer: null, trigger: "turns" } }, lastAskedAt: 0, firstPlay: null });
  const { c, calls } = controller(unofficial, sendFails);
  root = createRoot(host);
  act(() =>
    root!.render(
      <DesktopLocalChatRating
        context={context}
        canAsk
        armed={false}
        now={1}
        onSettled={() => {}}
        report={(n, m) => c.reportEvent(n, m)}
        send={(n, m) => c.sendEvent(n, m)}
      />,
    ),
  );
  act(() => button("Bad")!.click());
  act(() => type(host.querySelector("textarea")!, "  the  jump   stuck "));
  await act(async () => button("Send")!.click());
  await settled(() => expect(host.textContent).toContain(shown));
  if (sendButton === null) {
    expect(button("Send")).toBeNull();
    expect(button("Try again")).toBeNull();
    expect(button("Skip")).not.toBeNull();
  } else if (sendButton === "Try again") {
    expect(button("Try again")).not.toBeNull();
  }
  const notes = calls.filter(([n]) => n === "report_unsigned_desktop_event").map(([, a]) => a as { eventName: string; metadata: Record<string, unknown> });
  const note = notes.find((a) => a.eventName === "desktop.chat_rating_note");
  expect(note !== undefined).toBe(posted);
  if (note) expect(note.metadata).toEqual({ ...context, answer: "bad", note: "the jump stuck" });
  // An unofficial build sends no row at all, the answer's included.
  if (!posted) expect(notes).toEqual([]);
  c.dispose();
});

test("Enter after an unofficial send sends nothing more", async () => {
  saveChatRatingStore({ chats: { chat_1: { turns: 4, at: 0, answer: null, trigger: "turns" } }, lastAskedAt: 0, firstPlay: null });
  const { c, calls } = controller(true, false);
  root = createRoot(host);
  let sends = 0;
  const send = (n: string, m: Parameters<typeof c.sendEvent>[1]) => {
    sends++;
    return c.sendEvent(n, m);
  };
  act(() => root!.render(<DesktopLocalChatRating context={context} canAsk armed={false} now={1} onSettled={() => {}} report={(n, m) => c.reportEvent(n, m)} send={send} />));
  act(() => button("Fine")!.click());
  const box = host.querySelector("textarea")!;
  act(() => type(box, "slow"));
  await act(async () => button("Send")!.click());
  await settled(() => expect(host.textContent).toContain("This build sends no feedback."));
  await act(async () => box.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
  expect(sends).toBe(1);
  expect(calls).toEqual([]);
  c.dispose();
});
