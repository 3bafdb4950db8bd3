import { beforeEach, describe, expect, test } from "vitest";
import { buildThreadItems, phaseOf, type ThreadItem } from "./threadItems";
import { normalizeMessage, normalizeAppSnapshot } from "../../ipc/contracts/snapshot";
import type { SubagentItem } from "../steps/steps";
import { agentClock, agentMarks, agentStatusLine, agentTime, backgroundTasks, findAgent, nextTaskChange, paneEntries, tasksSummary } from "./agents";
import { busyLine, busySince, liveReasoning, liveRetry, plainMarkdown, stallView } from "./working";
import { readAgentMarks, readBlenderCallActivity, readEditorBusy } from "../../ipc/contracts/liveTurn";
import { effectiveView, nextView, readTranscriptView, resetTranscriptView, TRANSCRIPT_VIEW_KEY } from "./views";
import { TEXT } from "../../text/text";

const NOW = Date.parse("2026-03-10T12:00:00Z");
let n = 0;
const iso = (ms: number) => new Date(ms).toISOString();
const msg = (role: "user" | "assistant", content: string, t: number) => normalizeMessage({ id: `m${++n}`, chatId: "c", role, content, createdAt: iso(t), revision: 0 });
const step = (o: Record<string, unknown>, t = NOW - 60_000) => msg("assistant", `ZEMBROOK_ACTION:${JSON.stringify({ tool: "read_file", status: "done", ...o })}`, t);
const agentStep = (callId: string, agent: Record<string, unknown>, o: Record<string, unknown> = {}, t?: number) => step({ callId, tool: "spawn_agent", status: "running", agent, ...o }, t);
const build = (ms: ReturnType<typeof msg>[], live: boolean) => buildThreadItems(ms, { now: NOW, live, sessionId: "local:c" });
const groupOf = (items: ThreadItem[], i = -1) => items.filter((x): x is SubagentItem => x.kind === "subagent").at(i)!;

beforeEach(() => localStorage.clear());

describe("agent rows", () => {
  test.each([
    ["running with a live line", { status: "running" }, { live: "Drawing the hero" }, true, false, "Drawing the hero"],
    ["running without one", { status: "running" }, {}, true, false, "Starting"],
    ["waiting for an answer", { status: "running" }, { waiting: true }, true, false, "Needs input"],
    ["stop asked and still running", { status: "running" }, { live: "x" }, true, true, "Stopping…"],
    ["running when the turn ended", { status: "running" }, { live: "x" }, false, false, "Interrupted: its turn ended before it reported"],
    ["done with a report", { status: "done" }, { report: "**Made** the hero sprite.\nMore words" }, false, false, "Made the hero sprite."],
    ["failed", { status: "failed" }, {}, false, false, "Failed"],
    ["stopped by the user", { status: "failed", code: "agent_stopped" }, {}, false, false, "Stopped"],
    ["marked stopped", { status: "done" }, { stopped: true }, true, false, "Stopped"],
  ])("status line: %s", (_n, o, facts, live, stopping, line) => {
    const items = build([msg("user", "go", NOW - 120_000), agentStep("a1", { role: "Artist", ...facts }, o)], live);
    expect(agentStatusLine(groupOf(items), { live, stopping })).toBe(line);
  });

  test.each([
    [0, "0:00"],
    [61_500, "1:01"],
    [3_599_000, "59:59"],
    [3_600_000, "1:00:00"],
    [3_723_000, "1:02:03"],
  ])("clock of %i ms reads %s", (ms, text) => expect(agentClock(ms)).toBe(text));

  test("a running agent shows its clock; an ended one its steps and time", () => {
    const live = build([msg("user", "go", NOW - 120_000), agentStep("a1", { role: "Artist" }, {}, NOW - 75_000)], true);
    expect(agentTime(groupOf(live), NOW, true)).toBe("1:15");
    const ended = build([msg("user", "go", NOW - 120_000), agentStep("a1", { role: "Artist", steps: 4, ms: 3_725_000 }, { status: "done" })], false);
    expect(agentTime(groupOf(ended), NOW, false)).toBe("4 steps · 1:02:05");
  });

  test("marks: held files and the game run while running; overwrites with one line per file", () => {
    const items = build([msg("user", "go", NOW - 120_000), agentStep("a1", { role: "Artist" })], true);
    const marks = readAgentMarks({
      agentHolds: { c: { a1: ["res://scenes/level.tscn", "res://a.gd", 7] } },
      agentRuns: { c: { a1: "playing", a2: "bogus" } },
      agentOverwrites: { c: { a1: [{ path: "res://p.gd", heldBy: "Coder" }, { path: "" }] } },
    }).get("c")!;
    const got = agentMarks(groupOf(items), marks, true);
    expect(got.map((m) => m.text)).toEqual(["Locked: level.tscn +1", "Running the game", "Edited p.gd while Coder held it"]);
    expect(got[2].tip.split("\n")).toEqual(["Its own edit changed this file while another agent held it, so one may have overwritten the other. Check the file.", "res://p.gd (Coder)"]);
    expect(agentMarks(groupOf(items), marks, false).map((m) => m.kind)).toEqual(["overwrote"]);
  });

  test("the pane lists the user's messages with their delivery, the agent's words and its steps in order", () => {
    const items = build(
      [
        msg("user", "go", NOW - 120_000),
        agentStep("a1", { role: "Artist" }, {}, NOW - 100_000),
        step({ callId: "s1", parentCallId: "a1" }, NOW - 90_000),
        step({ callId: "m1", parentCallId: "a1", tool: "creator_message", status: "running", detail: "Make it red" }, NOW - 80_000),
        step({ callId: "m2", parentCallId: "a1", tool: "creator_message_relayed", status: "done", detail: "Bigger" }, NOW - 70_000),
        step({ callId: "m3", parentCallId: "a1", tool: "creator_message", status: "failed", detail: "Smaller", output: "agent ended" }, NOW - 60_000),
        step({ callId: "t1", parentCallId: "a1", tool: "subagent_text", status: "done", detail: "Drawing now." }, NOW - 50_000),
        agentStep("a2", { role: "Helper" }, { parentCallId: "a1" }, NOW - 40_000),
      ],
      true,
    );
    const entries = paneEntries(groupOf(items, 0));
    expect(entries.map((e) => (e.kind === "sent" ? `${e.text}:${e.state}:${e.output ?? ""}` : e.kind))).toEqual(["step", "Make it red:sending:", "Bigger:sent:", "Smaller:failed:agent ended", "text", "agent"]);
    expect(findAgent(items, "a2")?.ancestors).toEqual(["Artist"]);
    expect(findAgent(items, "nope")).toBeNull();
  });
});

describe("background tasks", () => {
  const turn = (live: boolean) =>
    build(
      [
        msg("user", "old turn", NOW - 600_000),
        agentStep("old", { role: "Old" }, { status: "failed" }, NOW - 590_000),
        msg("user", "go", NOW - 120_000),
        agentStep("done-long", { role: "Writer", ms: 1000 }, { status: "done" }, NOW - 100_000),
        agentStep("done-recent", { role: "Coder", ms: 1000 }, { status: "done" }, NOW - 100_000),
        step({ callId: "done-recent:finished", tool: "agent_finished" }, NOW - 10_000),
        agentStep("failed", { role: "Tester" }, { status: "failed" }, NOW - 90_000),
        agentStep("run", { role: "Artist" }, {}, NOW - 80_000),
        agentStep("ask", { role: "Sound", waiting: true }, {}, NOW - 70_000),
      ],
      live,
    );

  test("ranked: running while live, then ended in the last 30 s, then failed not dismissed; the earlier turn's are left out", () => {
    const ids = (live: boolean, dismissed: string[] = []) => backgroundTasks(turn(live), { live, now: NOW, dismissed: new Set(dismissed) }).map((t) => t.callId);
    expect(ids(true)).toEqual(["run", "ask", "done-recent", "failed"]);
    expect(ids(false)).toEqual(["done-recent", "failed"]);
    expect(ids(true, ["failed", "done-recent"])).toEqual(["run", "ask"]);
  });

  test("the bar names the count, the waiting task and one more name; it wakes when the next task leaves the window", () => {
    const tasks = backgroundTasks(turn(true), { live: true, now: NOW, dismissed: new Set() });
    expect(tasksSummary(tasks)).toEqual({ head: "2 running", waiting: "Sound · Needs input", names: ["Artist"] });
    expect(tasksSummary(tasks.filter((t) => t.state !== "waiting"))).toEqual({ head: "1 running", waiting: null, names: ["Artist", "Coder"] });
    const ended = backgroundTasks(turn(false), { live: false, now: NOW, dismissed: new Set() });
    expect(tasksSummary(ended).head).toBe("Background tasks");
    expect(nextTaskChange(ended, NOW)).toBe(NOW - 10_000 + 30_000);
  });
});

describe("the working line", () => {
  const entry = (o: Partial<{ what: string; files: number | null; kinds: string | null; lastedMs: number | null }>) => ({ what: "import", files: null, kinds: null, lastedMs: null, ...o });
  test.each([
    [entry({ files: 12, kinds: "png:10 wav:2" }), 65_000, "Waiting for Godot · importing 12 files (png 10, wav 2) · 1:05"],
    [entry({ files: 1, kinds: "bad png:1" }), 0, "Waiting for Godot · importing 1 file (png 1) · 0:00"],
    [entry({}), 5_000, "Waiting for Godot · importing assets · 0:05"],
    [entry({ what: "scan" }), 0, "Waiting for Godot · scanning the project · 0:00"],
    [entry({ what: "mount" }), 0, "Waiting for Godot · loading the scene · 0:00"],
    [entry({ what: "reload" }), 0, "Waiting for Godot · reloading scenes · 0:00"],
    [entry({ what: "save" }), 0, "Waiting for Godot · saving scenes · 0:00"],
    [entry({ what: "build_mesh_library" }), 0, "Waiting for Godot · build mesh library · 0:00"],
  ])("busy line %#", (e, ms, line) => expect(busyLine(e, ms)).toBe(line));

  test("the busy report takes the import entry, for this chat only, and counts from the earliest start", () => {
    const r = readEditorBusy({ chatId: "c", doing: [{ what: "scan", lastedMs: 4000 }, { what: "import", files: 3, lastedMs: 9000 }, { what: "" }, 5] });
    expect(r.doing.map((d) => d.what)).toEqual(["scan", "import"]);
    expect(busySince(r.doing, 100_000, null)).toBe(91_000);
    expect(busySince([entry({})], 100_000, 50_000)).toBe(50_000);
    expect(() => readEditorBusy({ chatId: "c" })).toThrow("editor_busy_contract_invalid");
    expect(() => readEditorBusy({ chatId: 5, doing: [] })).toThrow("editor_busy_contract_invalid");
  });

  test("Blender's activity: null when no call runs, refused when malformed", () => {
    expect(readBlenderCallActivity(null)).toBeNull();
    expect(readBlenderCallActivity({ startedAtMs: 1, elapsedMs: 2, asset: "tree", idleMs: null, queued: false, verb: "run" })).toEqual({ startedAtMs: 1, elapsedMs: 2, asset: "tree", idleMs: null });
    expect(() => readBlenderCallActivity({ startedAtMs: 1, elapsedMs: -2, asset: "tree" })).toThrow("blender_call_activity_contract_invalid");
  });

  test.each([
    ["a quiet step under 3 min", false, 179_999, 0, { idleMinutes: null, card: null }],
    ["a quiet step at 3 min", false, 180_000, 0, { idleMinutes: null, card: "step", minutes: 3 }],
    ["a snoozed card", false, 400_000, NOW + 1, { card: null }],
    ["a snooze that ran out", false, 400_000, NOW, { card: "step", minutes: 6 }],
    ["Blender idle under a minute", true, 59_000, 0, { idleMinutes: null, card: null }],
    ["Blender idle a minute", true, 60_000, 0, { idleMinutes: 1, card: null, minutes: 1 }],
    ["Blender idle 3 min", true, 185_000, 0, { idleMinutes: 3, card: "blender", minutes: 3 }],
    ["Blender idle unknown", true, null, 0, { idleMinutes: null, card: null }],
  ])("stall watch: %s", (_n, blender, quietMs, snoozedUntil, want) => {
    expect(stallView({ blender, quietMs, now: NOW, snoozedUntil })).toMatchObject(want);
  });

  test("the thinking is the running reasoning of this turn, its marks removed", () => {
    const reasoning = (status: string, detail: string) => step({ callId: "r", tool: "engine_reasoning", status, detail });
    expect(liveReasoning([msg("user", "go", NOW), reasoning("running", "**Plan**: check `player.gd` and [docs](https://x.y)")])).toBe("Plan: check player.gd and docs");
    expect(liveReasoning([msg("user", "go", NOW), reasoning("done", "old")])).toBeNull();
    expect(liveReasoning([reasoning("running", "before"), msg("user", "go", NOW)])).toBeNull();
    expect(plainMarkdown("# Title\n> quoted _word_ ~~gone~~")).toBe("Title\nquoted word gone");
  });

  test.each([
    ["a running retry with its line", [["engine_retry", "running", "Reconnecting (2 of 5)…"]], "Reconnecting (2 of 5)…"],
    ["a running retry without a line", [["engine_retry", "running", ""]], "Retrying the request…"],
    ["reasoning after the retry leaves it shown", [["engine_retry", "running", ""], ["engine_reasoning", "running", "hmm"]], "Retrying the request…"],
    ["a retry that ended", [["engine_retry", "done", "x"]], null],
    ["a step after the retry", [["engine_retry", "running", "x"], ["Read", "running", ""]], null],
  ])("the retry line: %s", (_n, lines, want) => {
    const steps = lines.map(([tool, status, detail], i) => step({ callId: `c${i}`, tool, status, detail }));
    expect(liveRetry([msg("user", "go", NOW), ...steps])).toBe(want);
  });
});

describe("transcript views and the snapshot's agent tables", () => {
  test("thinking acts as normal when the model shows no reasoning; Ctrl+O skips it there", () => {
    expect(effectiveView("thinking", false)).toBe("normal");
    expect([nextView("normal", true), nextView("thinking", true), nextView("verbose", true)]).toEqual(["thinking", "verbose", "normal"]);
    expect([nextView("normal", false), nextView("thinking", false), nextView("verbose", false)]).toEqual(["verbose", "verbose", "normal"]);
    // The page reads its stored choice once; each read here starts afresh.
    localStorage.setItem(TRANSCRIPT_VIEW_KEY, "loud");
    resetTranscriptView();
    expect(readTranscriptView()).toBe("normal");
    localStorage.setItem(TRANSCRIPT_VIEW_KEY, "verbose");
    resetTranscriptView();
    expect(readTranscriptView()).toBe("verbose");
    resetTranscriptView();
  });

  test("a snapshot's agent tables are read per chat; malformed rows are dropped", () => {
    const snap = normalizeAppSnapshot({ schemaVersion: 1, version: "1", authenticated: true, chats: [], hostMode: "app-window", agentHolds: { c: { a1: ["x.gd"], a2: [] }, d: "no" }, agentRuns: { c: { a1: "stopped" } } });
    expect([...snap.agentMarks.keys()]).toEqual(["c"]);
    expect(snap.agentMarks.get("c")).toEqual({ holds: { a1: ["x.gd"] }, runs: { a1: "stopped" }, overwrites: {} });
  });
});

describe("a finished turn's thought", () => {
  test("its reasoning lines join into one fold over the turn's first steps, timed until the next message began", () => {
    const r = (detail: string, t: number) => step({ callId: `r${t}`, tool: "engine_reasoning", status: "done", detail }, t);
    const ms = [msg("user", "go", NOW - 200_000), r("Look at **player**", NOW - 190_000), step({ callId: "s1" }, NOW - 150_000), r("Then fix it", NOW - 140_000), msg("assistant", "Fixed.", NOW - 115_000)];
    const items = build(ms, false);
    expect(items.map((i) => i.kind)).toEqual(["user", "thought", "turn-steps", "agent"]);
    expect(items[1]).toMatchObject({ text: "Look at **player**\n\nThen fix it", ms: 65_000 });
    expect(TEXT.liveTurn.working.thoughtFor(65_000)).toBe("Thought for 1 min 5 s");
    expect(TEXT.liveTurn.working.thoughtFor(9_400)).toBe("Thought for 9 s");
    expect(build(ms, true).map((i) => i.kind)).toEqual(["user", "turn-steps", "agent"]);
  });
});

describe("generation phases", () => {
  test.each([
    ["Searching real-Earth terrain for your world…", "search"],
    ["Building your world from real terrain (candidate 2 of 5) — this takes several minutes…", "build"],
    ["Building your world from real terrain — this takes several minutes…", null],
    ["Validating the world with proof captures…", "validate"],
    ["Generation phase: Painting biomes…", "phase:Painting biomes"],
    ["Generation phase: Painting biomes (3 of 9)…", "phase:Painting biomes"],
    ["Generation phase: done.", null],
    ["Searching real-Earth terrain for your world", null],
  ])("%s is phase %s", (line, phase) => {
    expect(phaseOf(line)).toBe(phase);
  });

  test("consecutive phase lines fold into one log, a later line of a phase replacing the earlier, with their span", () => {
    const items = build(
      [
        msg("user", "make a world", NOW - 300_000),
        msg("assistant", "Searching real-Earth terrain for your world…", NOW - 290_000),
        msg("assistant", "Building your world from real terrain (candidate 1 of 3) — this takes several minutes…", NOW - 280_000),
        msg("assistant", "Building your world from real terrain (candidate 2 of 3) — this takes several minutes…", NOW - 200_000),
        msg("assistant", "Validating the world with proof captures…", NOW - 165_000),
        msg("assistant", "Your world is ready.", NOW - 100_000),
      ],
      false,
    );
    expect(items.map((i) => i.kind)).toEqual(["user", "phase-log", "agent"]);
    const log = items[1];
    expect(log.kind === "phase-log" && log.rows.map((r) => r.text)).toEqual([
      "Searching real-Earth terrain for your world…",
      "Building your world from real terrain (candidate 2 of 3) — this takes several minutes…",
      "Validating the world with proof captures…",
    ]);
    expect(log.kind === "phase-log" && TEXT.liveTurn.working.span(log.to - log.from)).toBe("2 min 5 s");
  });
});
