// @vitest-environment node
import { expect, test } from "vitest";
import { CommandError } from "../ipc/errors";
import { readFirstOpenThread } from "../ipc/contracts/firstOpen";
import { createFirstConversationProject, firstMessageFiles, firstOpenLines, firstProjectFailure, FirstMessages, FIRST_PROMPT_STALL_DELAYS_MS } from "./firstConversation";
import { editorOpeningWait, waitClock, waitView, openingWait } from "./wait";
import type { Timers } from "../shell/timers";

const chat = { id: "c1", title: "Cave", folderPath: "/g/Cave", createdAt: "2026-03-02T10:00:00Z", updatedAt: "2026-03-02T10:00:00Z", appServerThreadId: null, projectIdentity: null };

test.each([
  [0, null],
  [8, null],
  [9, "1 file was left out. A message carries up to 8 files."],
  [12, "4 files were left out. A message carries up to 8 files."],
])("%i files: %s", (n, line) => {
  const r = firstMessageFiles(Array.from({ length: n }, (_, i) => `/f/${i}`));
  expect(r.kept).toHaveLength(Math.min(n, 8));
  expect(r.leftOut).toBe(line);
});

test("the thread's lines: the message, the kind being set up, a folder note, then ready", () => {
  expect(firstOpenLines("A cave game", "3d", "Your OneDrive folder wasn't ready, so this project is in /x.")).toEqual([
    { speaker: "You", text: "A cave game" },
    { speaker: "Zembrook", text: "Setting up your 3D project." },
    { speaker: "Zembrook", text: "Your OneDrive folder wasn't ready, so this project is in /x." },
    { speaker: "Zembrook", text: "Your project is ready." },
  ]);
  expect(firstOpenLines("A cave game", null, null).map((l) => l.text)).toEqual(["A cave game", "Your project is ready."]);
});

test.each([
  ["project_rooted_mkdir_exclusive_failed: /g/New Game Project: File exists (os error 17)", false, false, "A folder with this name already exists here"],
  ["project_rooted_mkdir_exclusive_failed: /g/x: No space left on device (os error 28)", false, false, "Zembrook couldn’t create the project. Try again."],
  ["project_parent_unavailable: gone", false, false, "Zembrook couldn’t open that folder. Choose another location and try again."],
  ["create_failed: Operation not permitted (os error 1)", false, true, "macOS blocked Zembrook from this folder. Allow Zembrook in System Settings > Privacy & Security > Files & Folders, or choose another folder."],
  ["template_cancelled: The download was cancelled.", true, false, "Download canceled."],
])("failure %j", (text, template, mac, line) => {
  expect(firstProjectFailure(new CommandError("create_project_chat", text), template, mac)).toBe(line);
});

test("one creation at a time; no parent folder is refused before the program is asked; the thread is written unsent", async () => {
  const calls: [string, unknown][] = [];
  let finish: (v: unknown) => void = () => {};
  const invoke = (command: string, args?: Record<string, unknown>) => {
    calls.push([command, args]);
    if (command === "create_project_chat") return new Promise((r) => (finish = r));
    return Promise.resolve(null);
  };
  const req = { name: "Cave", parent: "/g", description: "  A cave game  ", choices: { worldKind: "2d" as const, renderer: "forward_plus" as const, git: false } };
  const first = createFirstConversationProject(invoke, req);
  await expect(createFirstConversationProject(invoke, req)).rejects.toThrow("A project is already being created.");
  finish({ chat });
  const made = await first;
  expect(made.firstMessage).toBe("A cave game");
  expect(calls.map(([c]) => c)).toEqual(["create_project_chat", "write_first_open_thread"]);
  expect(calls[1][1]).toMatchObject({ sessionId: "local:c1", thread: { heldPrompt: "A cave game", flushed: false, lines: [{ speaker: "You" }, { text: "Setting up your 2D project." }, { text: "Your project is ready." }] } });
  await expect(createFirstConversationProject(invoke, { ...req, parent: null })).rejects.toThrow("Choose a folder for this project.");
  expect(calls).toHaveLength(2);
});

test.each([
  [null, null],
  [{ thread: { heldPrompt: "Hi" }, flushed: false }, { heldPrompt: "Hi", flushed: false }],
  [{ thread: { heldPrompt: 3 }, flushed: false }, "first_open_thread_contract_invalid"],
  [{ thread: {}, flushed: "no" }, "first_open_thread_contract_invalid"],
  ["thread", "first_open_thread_contract_invalid"],
])("read_first_open_thread %j", (answer, expected) => {
  if (typeof expected === "string") expect(() => readFirstOpenThread(answer)).toThrow(expected);
  else expect(readFirstOpenThread(answer)).toEqual(expected);
});

function clock(): Timers & { run: (ms: number) => void } {
  let now = 0;
  let timers: { at: number; fn: () => void; id: number }[] = [];
  let next = 1;
  return {
    now: () => now,
    set: (fn, ms) => {
      timers.push({ at: now + ms, fn, id: next });
      return next++;
    },
    clear: (h) => (timers = timers.filter((t) => t.id !== h)),
    run(ms) {
      now += ms;
      const due = timers.filter((t) => t.at <= now);
      timers = timers.filter((t) => t.at > now);
      for (const t of due) t.fn();
    },
  };
}

function messages(thread: unknown, signedIn: boolean) {
  const calls: [string, unknown][] = [];
  const sent: [string, string, string[]][] = [];
  const said: string[] = [];
  const reports: string[] = [];
  const state = { signedIn };
  const timers = clock();
  const m = new FirstMessages({
    invoke: (command, args) => {
      calls.push([command, args]);
      if (command === "read_first_open_thread") return Promise.resolve(thread);
      if (command === "copy_first_message_files") return Promise.resolve(["/g/Cave/.zembrook/a.png"]);
      return Promise.resolve(null);
    },
    send: (s, text, paths) => {
      sent.push([s, text, paths]);
      return Promise.resolve();
    },
    signedIn: () => state.signedIn,
    say: (l) => said.push(l),
    fail: (a) => said.push(`failed ${a}`),
    report: (name) => reports.push(name),
    timers,
  });
  return { m, calls, sent, said, reports, state, timers };
}

const held = { thread: { sessionId: "local:c1", heldPrompt: "A cave game", lines: [], flushed: false }, flushed: false };

test("signed in: the thread is read back, marked sent, its files copied, and the message sent once", async () => {
  const h = messages(held, true);
  await Promise.all([h.m.handOver("local:c1", ["/d/a.png"]), h.m.handOver("local:c1", ["/d/a.png"])]);
  expect(h.calls.map(([c]) => c)).toEqual(["read_first_open_thread", "mark_first_open_thread_flushed", "copy_first_message_files"]);
  expect(h.calls[2][1]).toEqual({ chatId: "c1", paths: ["/d/a.png"] });
  expect(h.sent).toEqual([["local:c1", "A cave game", ["/g/Cave/.zembrook/a.png"]]]);
});

test("not signed in: held, reported as stalled after each delay, and sent when sign-in completes", async () => {
  const h = messages(held, false);
  await h.m.handOver("local:c1");
  expect(h.calls).toEqual([]);
  h.timers.run(FIRST_PROMPT_STALL_DELAYS_MS[0]);
  expect(h.reports).toEqual(["desktop.first_prompt_stalled"]);
  h.state.signedIn = true;
  h.m.signedIn();
  await new Promise((r) => setTimeout(r, 0));
  expect(h.sent.map(([, t]) => t)).toEqual(["A cave game"]);
  h.timers.run(FIRST_PROMPT_STALL_DELAYS_MS.at(-1)!);
  expect(h.reports).toEqual(["desktop.first_prompt_stalled"]);
});

test.each([
  ["a thread no longer kept is told where it was written", null, true, ["Your first message wasn't kept, so nothing was sent. Type it again."]],
  ["the dock's chat without a thread says nothing", null, false, []],
  ["an already sent thread is left alone", { ...held, flushed: true }, true, []],
])("%s", async (_name, thread, expected, said) => {
  const h = messages(thread, true);
  await h.m.flush("local:c1", [], expected);
  expect(h.said).toEqual(said);
  expect(h.sent).toEqual([]);
  expect(h.calls.map(([c]) => c)).toEqual(["read_first_open_thread"]);
});

test.each([
  [0, "0:00"],
  [999, "0:00"],
  [61_000, "1:01"],
  [3_600_000, "60:00"],
])("clock at %i ms", (ms, text) => {
  expect(waitClock(ms)).toBe(text);
});

test("the opening wait follows the phase the program reports", () => {
  expect(waitView(openingWait("opening")).title).toBe("Opening project");
  expect(waitView(openingWait("dotnet"), { percent: 42.7 }).word).toBe("42%");
  expect(waitView(openingWait("dotnet")).word).toBe("Downloading…");
  expect(waitView(openingWait("haunted"))).toEqual({ title: "Starting project", line: "This takes a moment.", word: "Starting…" });
});

test.each([
  ["the editor starting", { chatId: "chat_a", phase: "starting", elapsedMs: 10 }, "chat_a", "opening"],
  ["its asset import", { chatId: "chat_a", phase: "importing", elapsedMs: 900, stalledMs: 0 }, "chat_a", "importing"],
  ["ready, which the open's own answer ends", { chatId: "chat_a", phase: "ready" }, "chat_a", null],
  ["another chat's editor", { chatId: "chat_b", phase: "importing" }, "chat_a", null],
  ["an open not tied to a chat", { chatId: "chat_a", phase: "importing" }, undefined, null],
  ["a phase of another kind", { chatId: "chat_a", phase: "IMPORTING" }, "chat_a", null],
  ["no record", "importing", "chat_a", null],
] as const)("the editor's opening report: %s", (_, payload, chatId, want) => {
  expect(editorOpeningWait(payload, chatId)).toBe(want);
});
