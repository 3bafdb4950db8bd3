import { beforeEach, describe, expect, test } from "vitest";
import { buildThreadItems, dayLabel, madeMedia, openQuestion } from "./threadItems";
import { normalizeMessage } from "../../ipc/contracts/snapshot";
import { commandTitle, stepTitle, stepsDigest, turnChecks, turnStepsLog, type ActionItem } from "../steps/steps";
import { composeAnswers, parseAskLine, remember, typedAnswers, cleanLabel } from "../questions/ask";

const NOW = Date.parse("2026-03-10T12:00:00Z");
let n = 0;
const at = (offsetMin: number) => new Date(NOW - offsetMin * 60_000).toISOString();
const user = (text: string, t = at(10)) => normalizeMessage({ id: `m${++n}`, chatId: "c", role: "user", content: text, createdAt: t, revision: 0 });
const agent = (text: string, t = at(9)) => normalizeMessage({ id: `m${++n}`, chatId: "c", role: "assistant", content: text, createdAt: t, revision: 0 });
const step = (o: Record<string, unknown>, t = at(9)) => agent(`ZEMBROOK_ACTION:${JSON.stringify({ callId: `c${n}`, tool: "read_file", status: "done", ...o })}`, t);
const build = (ms: ReturnType<typeof user>[], live = false) => buildThreadItems(ms, { now: NOW, live, sessionId: "local:c" });
const kinds = (ms: ReturnType<typeof user>[], live = false) => build(ms, live).map((i) => i.kind);

beforeEach(() => localStorage.clear());

describe("thread items from lines", () => {
  test.each([
    ["an unknown status", 'ZEMBROOK_ACTION:{"callId":"a","tool":"t","status":"queued"}'],
    ["broken JSON", "ZEMBROOK_ACTION:{oops"],
    ["an empty request id", 'ZEMBROOK_ASK:{"requestId":"","questions":[{"key":"k","question":"q"}]}'],
    ["no valid question", 'ZEMBROOK_ASK:{"requestId":1,"questions":[{"key":" ","question":"q"}]}'],
    ["run errors without a first", 'ZEMBROOK_ACTION:{"callId":"a","tool":"t","status":"done","runErrors":{"count":2}}'],
  ])("a line with %s shows as text", (_n, line) => {
    const items = build([user("hi"), agent(line)]);
    expect(items.at(-1)).toMatchObject({ kind: "agent", text: line });
  });

  test("a user message keeps its files and assets; a playtest notice names its build and tester", () => {
    const sha = "a".repeat(64);
    const u = normalizeMessage({
      id: "u1", chatId: "c", role: "user", content: "look", createdAt: at(10), revision: 0,
      attachments: [{ kind: "image", displayName: "shot.png", byteLength: 2048 }],
      assetReferences: [{ referenceId: `asset_${sha}`, sha256: sha, displayName: "Tree", projectPath: "res://art/tree.png", alreadyPresent: true }],
    });
    const notice = agent('ZEMBROOK_PLAYTEST:{"packId":"pk_1","title":"Caves","sessions":2,"testers":1,"tester":"Ana","seconds":300,"crashes":1}');
    const items = build([u, notice]);
    expect(items[0]).toMatchObject({ kind: "user", localAttachments: [{ displayName: "shot.png", byteLength: 2048 }], localAssetReferences: [{ displayName: "Tree", projectPath: "res://art/tree.png" }] });
    expect(items[1]).toMatchObject({ kind: "playtest", packId: "pk_1", tester: "Ana", sessions: 2, crashes: 1, reports: 0 });
    expect(build([user("x"), agent('ZEMBROOK_PLAYTEST:{"packId":"pk_1","sessions":0,"testers":1}')]).at(-1)).toMatchObject({ kind: "agent" });
  });

  test("request id 0 is a question; a failed step the user took over shows as stopped", () => {
    const items = build([user("hi"), agent('ZEMBROOK_ASK:{"requestId":0,"questions":[{"key":"k","question":"Which?"}]}'), step({ status: "failed", code: "creator_took_over", detail: "x" })]);
    expect(items[1]).toMatchObject({ kind: "ask" });
    const group = items.find((i) => i.kind === "turn-steps");
    expect(group && "steps" in group && group.steps[0]).toMatchObject({ status: "stopped", label: "Stopped — you took over", detail: null, code: null });
  });

  test("a finished turn gathers its steps where the first stood; a live one keeps runs apart", () => {
    const ms = [user("hi"), step({}), agent("reading"), step({}), step({ status: "running" })];
    expect(kinds(ms.slice(0, 4))).toEqual(["user", "turn-steps", "agent"]);
    expect(kinds(ms, true)).toEqual(["user", "turn-steps", "agent", "turn-steps", "action"]);
  });

  test("agents fold their steps and children; held steps are dropped", () => {
    const items = build([
      user("hi"),
      step({ callId: "a1", tool: "spawn_agent", status: "running", agent: { role: "Artist" } }),
      step({ callId: "s1", parentCallId: "a1" }),
      step({ callId: "a2", parentCallId: "a1", status: "running", agent: { role: "Helper" } }),
      step({ callId: "h", tool: "held_for_agents", status: "running" }),
    ], true);
    expect(items.map((i) => i.kind)).toEqual(["user", "subagent"]);
    const g = items[1];
    expect(g.kind === "subagent" && [g.steps.length, g.children.length]).toEqual([1, 1]);
  });

  test("a 5 MB output stays in its step", () => {
    const output = "x".repeat(5 * 1024 * 1024);
    const items = build([user("hi"), step({ output })]);
    const g = items[1];
    expect(g.kind === "turn-steps" && g.steps[0].output?.length).toBe(output.length);
  });

  test("a stored message sent with a text to show shows that text", () => {
    const u = user("Godot cannot load these scripts: a.gd.");
    const items = buildThreadItems([u], { now: NOW, live: false, sessionId: "local:c", displayTexts: { [u.id]: "Fixing script errors…" } });
    expect(items.at(-1)).toMatchObject({ kind: "user", text: "Fixing script errors…" });
    expect(build([u]).at(-1)).toMatchObject({ text: "Godot cannot load these scripts: a.gd." });
  });

  test.each([
    [2, false],
    [299, false],
    [301, true],
  ])("a day %i days back carries the year: %s", (days, year) => {
    const label = dayLabel(NOW - days * 86_400_000, NOW)!;
    expect(label.includes(String(new Date(NOW - days * 86_400_000).getFullYear()))).toBe(year);
  });

  test("day dividers: yesterday, then none for today", () => {
    const items = build([user("old", at(60 * 24 + 30)), user("new", at(5))]);
    expect(items.filter((i) => i.kind === "day").map((i) => "label" in i && i.label)).toEqual(["Yesterday"]);
  });

  test("the open question is the newest unanswered one of the live turn; remembered answers close it", () => {
    const ask = agent('ZEMBROOK_ASK:{"requestId":"r","questions":[{"key":"k","question":"Which?","options":[{"label":"Red (recommended)"}]}]}');
    const ms = [user("hi"), ask];
    expect(openQuestion(build(ms, true))?.key).toBe(ask.id);
    expect(build(ms, false)[1]).toMatchObject({ status: "expired" });
    remember("local:c", ask.id, { k: "Red" });
    expect(openQuestion(build(ms, true))).toBeNull();
    expect(build(ms, true)[1]).toMatchObject({ status: "answered", answers: { k: "Red" } });
  });
});

describe("step titles", () => {
  const s = (tool: string, detail: string | null, status: ActionItem["status"] = "done") => stepTitle({ tool, label: tool === "command_execution" ? "Command" : tool.replace(/_/g, " ").replace(/^./, (c) => c.toUpperCase()), status, detail }).title;

  test.each([
    ["Read", '{"file":"/home/me/game/player.gd"}', "done", "Read player.gd"],
    ["Grep", '{"pattern":"jump","in":"/home/me/game/scripts","glob":"*.gd"}', "running", 'Searching "jump" in scripts/*.gd'],
    ["Write", '{"file":"a/b.gd"}', "failed", "Write b.gd"],
    ["web_search", "godot tilemap\nmore", "done", 'Searched the web for "godot tilemap"'],
    ["apply_patch", "a/x.gd\nb/y.gd\nc/z.gd", "done", "Edited 3 files"],
  ])("%s %s (%s)", (tool, detail, status, title) => {
    expect(s(tool, detail, status as ActionItem["status"])).toBe(title);
  });

  test.each([
    ["bash -lc 'cat src/a.gd src/b.gd'", "Read a.gd and b.gd", false],
    ["rg -n jump scripts 2>/dev/null | head -20", 'Search "jump" in scripts', false],
    ["cat a.gd; ls .", "Read a.gd, list files", false],
    ["cat a > b", "cat a > b", true],
    ["/usr/bin/godot.exe --headless --path /home/me/My Game", "godot --headless --path My Game", true],
  ])("command %s", (command, title, mono) => {
    expect(commandTitle(command)).toEqual({ title, mono });
  });

  const a = (o: Partial<ActionItem>): ActionItem => ({ kind: "action", key: "k", tool: "Read", label: "Read", status: "done", cutOff: false, code: null, detail: null, reason: null, argument: null, fileKind: null, output: null, exitCode: null, diff: null, runErrors: null, callId: "c", parentCallId: null, agent: null, at: 0, ...o });

  test("digest merges verbs and counts the rest", () => {
    const steps = [a({ detail: '{"file":"a.gd"}' }), a({ detail: '{"file":"b.gd"}' }), a({ tool: "Edit", label: "Edit", detail: '{"file":"c.gd"}' }), a({ tool: "List", label: "List" }), a({ tool: "Glob", label: "Glob" }), a({ status: "failed", detail: '{"file":"z.gd"}' })];
    expect(stepsDigest(steps)).toBe("Read a.gd and b.gd · edited c.gd · 2 more steps");
  });

  test("checks line and copied log", () => {
    const steps = [
      a({ tool: "zembrook_run_headless", label: "Run headless", status: "failed", output: "ok\nSCRIPT ERROR: bad\n" }),
      a({ tool: "zembrook_run_headless", label: "Run headless", runErrors: { count: 0, first: null } }),
      a({ tool: "apply_patch", label: "Apply patch", detail: "res://a.gd", diff: "--- a\n+++ b\n+x\n-y\n+z", exitCode: 0, output: Array.from({ length: 45 }, (_, i) => `l${i}`).join("\n") }),
    ];
    expect(turnChecks(steps)).toEqual(["Ran headless: no GDScript errors (1 earlier run failed)"]);
    const log = turnStepsLog(steps);
    expect(log).toContain("✗ Run headless");
    expect(log).toContain("✓ Edited a.gd · exit 0 (+2 −1)");
    expect(log).toContain("    … 5 earlier lines not shown");
    expect(log.endsWith("Files changed\n    res://a.gd  +2 −1")).toBe(true);
  });
});

describe("answers", () => {
  const ask = parseAskLine('ZEMBROOK_ASK:{"requestId":"r","questions":[{"key":"color","question":"Color?","options":[{"label":"Red (Recommended)"},{"label":"Blue"}]},{"key":"size","question":"Size?"}]}')!;

  test.each([
    ["nothing chosen", [], { color: "Red", size: "Use your recommendation." }],
    ["second option and own text", [{ option: 1 }, { own: " big " }], { color: "Blue", size: "big" }],
    ["an empty own answer falls back", [{ own: "" }, { own: "" }], { color: "Red", size: "Use your recommendation." }],
  ])("%s", (_n, choices, answers) => {
    expect(composeAnswers(ask, choices)).toEqual(answers);
  });

  test("typed text answers the first question", () => {
    expect(typedAnswers(ask, "green")).toEqual({ color: "green", size: "Use your recommendation." });
    expect(cleanLabel("Go （recommended）")).toBe("Go");
  });
});

describe("made pictures and sounds", () => {
  test.each([
    ["a picture", "zembrook_generate_image", "done", { picture: "res://art/bat.png" }, { madePicture: { path: "res://art/bat.png", concept: false } }],
    ["a concept sheet offered", "director_generate_concept_sheet", "done", { value: "res://c/hero.webp", offered: "true", name: "Hero", brief: "A knight" }, { madePicture: { path: "res://c/hero.webp", concept: true }, conceptSheetOffer: { name: "Hero", brief: "A knight" } }],
    ["a running step", "zembrook_generate_image", "running", { picture: "res://art/bat.png" }, { madePicture: null }],
    ["a path climbing out", "zembrook_generate_image", "done", { picture: "res://art/../bat.png" }, { madePicture: null }],
    ["not a picture file", "zembrook_generate_image", "done", { picture: "res://art/bat.gd" }, { madePicture: null }],
    ["music", "director_generate_music", "done", { sound: "res://a/theme.ogg", seconds: "95" }, { madeSound: { path: "res://a/theme.ogg", kind: "music", seconds: 95 } }],
    ["a loop", "zembrook_generate_sound", "done", { value: "res://a/wind.wav", loop: "true", seconds: "0" }, { madeSound: { path: "res://a/wind.wav", kind: "loop", seconds: null } }],
    ["an effect", "mcp__zb__zembrook_generate_sound", "done", { sound: "res://a/hit.mp3" }, { madeSound: { path: "res://a/hit.mp3", kind: "effect", seconds: null } }],
  ])("%s", (_n, tool, status, facts, want) => {
    expect(madeMedia(tool, status, JSON.stringify(facts))).toMatchObject(want);
  });

  test("a picture made again shows only in its latest version", () => {
    const ms = [user("draw a bat"), step({ tool: "zembrook_generate_image", detail: JSON.stringify({ picture: "res://art/bat.png" }) }), step({ tool: "zembrook_generate_image", detail: JSON.stringify({ picture: "res://art/bat2.png", earlier: "res://art/bat.png" }) })];
    const group = build(ms).find((i) => i.kind === "turn-steps");
    const made = group && "steps" in group ? group.steps.map((s) => s.madePicture?.path ?? null) : [];
    expect(made).toEqual([null, "res://art/bat2.png"]);
  });
});
