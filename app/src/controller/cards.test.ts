// @vitest-environment node
import { describe, expect, test } from "vitest";
import { cardsAfterResult, gameNextOffer, NO_CARDS, planCodeUndo, projectRelativePath, type ChatCards, type PublishContext } from "./cards";
import { normalizeTurnResult } from "../ipc/contracts/turn";
import { briefFromTurnResult, gameBriefMarkdown } from "../chat/cards/brief";
import { actionFailedDetail } from "./reports";
import { readMotionCaptureOffer } from "../ipc/contracts/motionCapture";

const SID = "local:chat_1";
const BRIEF = { title: "Moth Lamp", game: "A moth follows lamps.", looks: "Soft ink.", firstPlayable: "One street, three lamps.", nextSteps: ["Add wind", "Add bats"], notInThisVersion: [] };
const ctx = (extra: Partial<PublishContext> = {}): PublishContext => ({ sessionId: SID, nextId: 7, unbuilt: false, asking: false, seenBriefs: new Set(), autoOpen: false, gameRunning: false, ...extra });
const after = (raw: Record<string, unknown>, c: Partial<PublishContext> = {}, prev: ChatCards = NO_CARDS) => cardsAfterResult(prev, normalizeTurnResult(raw), ctx(c));

describe("cards a turn result publishes", () => {
  test.each([
    ["a reply on a built game: nothing", {}, {}, { brief: null, ready: false, next: false }],
    ["a reply on an unbuilt game: the floor card", {}, { unbuilt: true }, { brief: "floor", ready: false, next: false }],
    ["unbuilt but a question waits: no floor", {}, { unbuilt: true, asking: true }, { brief: null, ready: false, next: false }],
    ["a brief: the brief card", { brief: BRIEF }, { unbuilt: true }, { brief: "card", ready: false, next: false }],
    ["a brief already shown: not again, and no floor in its place", { brief: BRIEF }, { unbuilt: true, seenBriefs: new Set([JSON.stringify(briefFromTurnResult(BRIEF))]) }, { brief: null, ready: false, next: false }],
    ["a brief beside a build: the build wins", { brief: BRIEF, playWhenDone: { tryFirst: "Jump" } }, { unbuilt: true }, { brief: null, ready: true, next: false }],
    ["next steps: a build-ready card and the steps", { nextSteps: [{ label: "Add a boss" }] }, {}, { brief: null, ready: true, next: true }],
    ["a malformed brief on an unbuilt game: the floor", { brief: { ...BRIEF, title: "Two\nlines" } }, { unbuilt: true }, { brief: "floor", ready: false, next: false }],
  ] as const)("%s", (_name, raw, c, want) => {
    const { cards } = after(raw, c);
    expect(cards.briefCard?.source ?? null).toBe(want.brief);
    expect(cards.buildReady !== null).toBe(want.ready);
    expect(cards.nextStepsCard !== null).toBe(want.next);
  });

  test("the build-ready card takes the counter's id and opens itself only with a build and auto-open allowed", () => {
    expect(after({ playWhenDone: { tryFirst: "Jump twice" } }, { autoOpen: true }).cards.buildReady).toEqual({ id: 7, sessionId: SID, tryFirst: "Jump twice", playWhenDone: { tryFirst: "Jump twice" }, played: false, pressed: false, autoOpening: true });
    expect(after({ nextSteps: [{ label: "x" }] }, { autoOpen: true }).cards.buildReady?.autoOpening).toBe(false);
  });

  test("change reach: a notice only while the game runs, worded by how much was missed", () => {
    expect(after({ changeReach: "missed" }).cards.directorNotice).toBeNull();
    expect(after({ changeReach: "missed" }, { gameRunning: true }).cards.directorNotice?.title).toBe("The running game may not have this turn's changes");
    expect(after({ changeReach: "partial" }, { gameRunning: true }).cards.directorNotice).toMatchObject({ kind: "change_did_not_reach_game", title: "The running game has only some of this turn's changes", actionLabel: "Reload (F5)" });
    expect(after({ changeReach: "reached" }, { gameRunning: true }).cards.directorNotice).toBeNull();
  });
});

describe("the brief", () => {
  test.each([
    ["seven next steps", { nextSteps: ["1", "2", "3", "4", "5", "6", "7"] }],
    ["no next steps", { nextSteps: [] }],
    ["a title over two lines", { title: "A\nB" }],
    ["an empty look", { looks: "  " }],
    ["nine exclusions", { notInThisVersion: ["a", "b", "c", "d", "e", "f", "g", "h", "i"] }],
    ["a step over the line cap", { nextSteps: ["x".repeat(2001)] }],
  ])("%s is no brief", (_n, change) => {
    expect(briefFromTurnResult({ ...BRIEF, ...change })).toBeNull();
  });

  test("GAME-BRIEF.md: sections in order, numbered open steps, the empty exclusions line, escaped bars, the approval day", () => {
    const b = briefFromTurnResult({ ...BRIEF, kind: "2d", kindWhy: "2d: flat lamps read best", comparables: [{ name: "Glow", studio: "A|B", url: "https://store.steampowered.com/app/4242/Glow/", storePageMonths: 5 }] })!;
    expect(b.comparables[0].appId).toBe(4242);
    expect(gameBriefMarkdown(b, new Date(2026, 2, 4, 12))).toBe(
      [
        "# Moth Lamp",
        "## The game\nA moth follows lamps.",
        "## How it looks\nSoft ink.",
        "## 2D or 3D\n2D. Flat lamps read best",
        "## First playable\nOne street, three lamps.",
        "## Next steps\n1. [ ] Add wind\n2. [ ] Add bats",
        "## Not in this version\n- Nothing named yet.",
        "## Comparable games\n| Game | Studio | Team | Years | Released | Price | Reviews | Sales | Source | How it got seen |\n| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |\n| [Glow](https://store.steampowered.com/app/4242/Glow/) | A\\|B |  |  |  |  |  |  |  | Coming Soon page up 5 months before release |",
        "## Approved\n2026-03-04",
      ].join("\n\n") + "\n",
    );
  });
});

describe("the editor's Next", () => {
  const steps = (publishKinds: (string | null)[]): ChatCards => ({ ...NO_CARDS, nextStepsCard: { sessionId: SID, source: "ai", steps: publishKinds.map((k, i) => ({ label: `step ${i}`, detail: null, publishKind: k })) } });
  test.each([
    ["a brief waits on an unbuilt game", { ...NO_CARDS, briefCard: { sessionId: SID, source: "card" as const, brief: null } }, true, { step: "Go", source: "brief" }],
    ["the first step that is not a publishing step", steps(["steam_page", null]), false, { step: "step 1", source: "ai" }],
    ["only publishing steps: an empty step", steps(["steam_page"]), false, { step: "", source: "" }],
    ["no cards", NO_CARDS, false, { step: "", source: "" }],
  ])("%s", (_n, cards, unbuilt, want) => {
    expect(gameNextOffer("chat_1", cards, unbuilt, true, false)).toEqual({ chatId: "chat_1", working: true, afterPlay: false, ...want });
  });
});

describe("undoing the director's last code change", () => {
  test.each([
    ["res://scripts/./player.gd", "scripts/player.gd"],
    ["res://a//b.gd", "a/b.gd"],
    ["res://../outside.gd", null],
    ["res://a/../../b.gd", null],
    ["C:/game/x.gd", null],
    ["res://a:b.gd", null],
    ["res://", null],
  ])("%s → %s", (path, want) => {
    expect(projectRelativePath(path)).toBe(want);
  });

  const doc = (changes: unknown[], schemaVersion = "zembrook.directorCodeChange.v1") => ({ recorded: true, document: { schemaVersion, changes } });
  test.each([
    ["recorded but no document", { recorded: true, document: null }, { ok: false, reason: "director_code_journal_unreadable" }],
    ["nothing recorded", { recorded: false }, { ok: false, reason: "director_code_journal_empty", detail: "No change has been recorded for this project." }],
    ["another schema", doc([], "zembrook.directorCodeChange.v2"), { ok: false, reason: "director_code_journal_schema_unknown" }],
    ["only malformed entries", doc([{ changeId: "c1", path: "res://a.gd" }, { path: "res://b.gd", sourceBefore: "" }]), { ok: false, reason: "director_code_journal_empty" }],
    ["a last change outside the project", doc([{ changeId: "c1", path: "res://../x.gd", sourceBefore: "" }]), { ok: false, reason: "director_code_path_outside_project" }],
  ])("%s", (_n, answer, want) => {
    expect(planCodeUndo(answer)).toMatchObject(want);
  });

  test("the last well-formed change is the one reverted, with its source before", () => {
    const plan = planCodeUndo(doc([{ changeId: "c1", path: "res://a.gd", sourceBefore: "one" }, { changeId: "c2", path: "res://b/./c.gd", sourceBefore: "", sourceAfter: "two" }, { changeId: "c3" }]));
    expect(plan).toMatchObject({ ok: true, relativePath: "b/c.gd", change: { changeId: "c2", sourceBefore: "" } });
  });
});

test("a failed action's detail carries no address, quoted text or path, and at most 200 characters", () => {
  expect(actionFailedDetail(`refresh failed for ann@example.com on "My Secret Game" at /home/ann/games/moth/project.godot  and res://a b`)).toBe("refresh failed for <email> on <quoted> at <path> and <path> b");
  expect(actionFailedDetail("x ".repeat(300)).length).toBeLessThanOrEqual(200);
});

describe("the motion-capture offer", () => {
  const OFFER = { creature: "wolf", move: "pounce_left", action: "Leaps at the player", chatId: "chat_1", folderPath: "/g", seeds: [7, 0, 9], costUsdPerClip: 0.25, filmToken: "t", reference: "iVBORw0KGgo=" };
  test("a whole offer is kept, its seeds the positive integers", () => {
    expect(readMotionCaptureOffer(OFFER)).toEqual({ ...OFFER, seeds: [7, 9] });
  });
  test.each([
    ["a creature with a capital", { creature: "Wolf" }],
    ["a move over 40 characters", { move: "a".repeat(41) }],
    ["no action", { action: " " }],
    ["no positive seed", { seeds: [0, -1, 1.5] }],
    ["a cost that is not finite", { costUsdPerClip: Infinity }],
    ["no film token", { filmToken: "" }],
  ])("%s: no offer", (_n, change) => {
    expect(readMotionCaptureOffer({ ...OFFER, ...change })).toBeNull();
  });
  test("a reference that is not base-64 is dropped, the offer kept", () => {
    expect(readMotionCaptureOffer({ ...OFFER, reference: "not base64!" })?.reference).toBeNull();
  });
});
