// @vitest-environment node
import { describe, expect, test } from "vitest";
import { briefTitle, chatOutcome, lastReplyLine, lastReplyOf, LAST_REPLY_LINE_MAX, outcomeText, playingLine, playtestNewsByFolder, type OutcomeFacts } from "./continueCard";
import { readGameBrief, readGameIdentity, readGamePath, readPlaytestActivity, readProjectThumbnail } from "../ipc/contracts/home";
import { errorCode } from "../ipc/errors";

describe("last reply line", () => {
  const forty = "This sentence is exactly forty chars ok.";
  test.each([
    ["", null],
    ["   \n ", null],
    ["ZEMBROOK_ACTION: {\"tool\":\"write\"}", null],
    ["TOOL: ran", null],
    ["Done. Try it now.", "Done. Try it now."],
    [`${forty} And a second one here.`, forty],
    ["## Built it\n\n- Added a **jump**\n- [x] Moved `Player`", "Built it Added a jump Moved Player"],
    ["See [the docs](https://x.test/a) and ![shot](data:image/png;base64,AA) now.", "See the docs and now."],
    ["Before\n```gdscript\nfunc _ready():\n    pass\n```\nafter the code.", "Before after the code."],
    ["> Quoted *words* here. Then a much longer second sentence that should stay out of it.", "Quoted words here. Then a much longer second sentence that should stay out of it."],
    ["1. First step is to do the thing properly now. 2. Second", "First step is to do the thing properly now."],
  ])("%j", (text, want) => {
    expect(lastReplyLine(text)).toBe(want);
  });

  test("a long sentence is cut to the cap with an ellipsis", () => {
    const line = lastReplyLine(`${"word ".repeat(80)}end.`)!;
    expect(Array.from(line)).toHaveLength(LAST_REPLY_LINE_MAX);
    expect(line.endsWith("…")).toBe(true);
  });

  test("a huge reply is read from its head only", () => {
    expect(lastReplyLine(`Short start. ${"x".repeat(10_000_000)}`)).toMatch(/^Short start\. x+…$/);
  });

  test("who spoke last: tool lines and system messages are passed over", () => {
    expect(
      lastReplyOf([
        { role: "system", content: "ZEMBROOK_PLAYTEST: {}" },
        { role: "assistant", content: "ZEMBROOK_ACTION: {}" },
        { role: "user", content: "Make the jump higher." },
      ]),
    ).toEqual({ who: "you", text: "Make the jump higher." });
    expect(lastReplyOf([])).toBeNull();
  });
});

describe("last chat outcome", () => {
  const now = Date.parse("2026-03-10T12:00:00Z");
  const base: OutcomeFacts = { asking: false, runningSince: false, failed: false, lastTurnFiles: null, hasReply: false };
  test.each<[Partial<OutcomeFacts>, number, string | null]>([
    [{ asking: true, runningSince: now - 60_000, failed: true }, now, "Waiting for your reply"],
    [{ runningSince: now - 7 * 60_000, failed: true }, now, "Working… 7 min"],
    [{ runningSince: null }, now, "Working…"],
    [{ failed: true, lastTurnFiles: 3 }, now - 3 * 3_600_000, "Turn failed · 3 h ago"],
    [{ lastTurnFiles: 4 }, now - 30_000, "Changed 4 files · just now"],
    [{ lastTurnFiles: 1 }, now - 5 * 60_000, "Changed 1 file · 5 min ago"],
    [{ lastTurnFiles: 0 }, now - 26 * 3_600_000, "Replied · yesterday"],
    [{ hasReply: true }, now - 3 * 86_400_000, "Replied · 3 days ago"],
    [{}, now, null],
  ])("%j", (facts, at, want) => {
    const o = chatOutcome({ ...base, ...facts }, now);
    expect(o ? outcomeText(o, at, now) : null).toBe(want);
  });
});

describe("playtest news and the brief title", () => {
  test("news is summed per folder; links without a folder are left out", () => {
    const news = playtestNewsByFolder([
      { folderPath: "/g/a", playing: 1, reports: 2, crashes: 1 },
      { folderPath: "/g/a ", playing: 2, reports: 0, crashes: 0 },
      { folderPath: null, playing: 9, reports: 9, crashes: 9 },
    ]);
    expect(news).toEqual({ "/g/a": { fresh: 3, playing: 3 } });
    expect([0, 1, 3].map(playingLine)).toEqual([null, "Someone is playing your game", "3 people are playing your game"]);
  });

  test.each([
    ["# Star Hopper\n\n## The game", "Star Hopper"],
    ["\n\n#   Spaced title  \n", "Spaced title"],
    ["## Not level one", null],
    ["Intro line\n# Title", null],
    [`# ${"x".repeat(81)}`, null],
    [null, null],
  ])("%j", (md, want) => {
    expect(briefTitle(md)).toBe(want);
  });
});

describe("answers of the continue card's reads", () => {
  const facts = { plays: 3, ownPlays: 1, ownPlaysNeeded: 3, weeks: 1, testers: 0, buildsApart: 0, firstPlayDay: "2026-03-01", secondWeekDay: null, badge: { earned: false, rule: { weeks: 3, builds: 2, testers: 3, daysBetweenBuilds: 7 } } };
  test.each<[string, () => unknown, string | null]>([
    ["a PNG screenshot", () => readProjectThumbnail("data:image/png;base64,iVBORw0KGgo="), null],
    ["no screenshot", () => readProjectThumbnail(null), null],
    ["a remote picture", () => readProjectThumbnail("https://x.test/a.png"), "read_project_thumbnail_contract_invalid"],
    ["an SVG screenshot", () => readProjectThumbnail("data:image/svg+xml;base64,AA=="), "read_project_thumbnail_contract_invalid"],
    ["a brief", () => readGameBrief("# T"), null],
    ["a brief of another kind", () => readGameBrief(4), "read_folder_game_brief_contract_invalid"],
    ["a game key", () => readGameIdentity(`zbp_local_asset_${"a".repeat(64)}`), null],
    ["a key of another form", () => readGameIdentity("zbp_local_asset_../x"), "game_identity_contract_invalid"],
    ["game path facts", () => readGamePath(facts), null],
    ["a negative count", () => readGamePath({ ...facts, plays: -1 }), "game_path_contract_invalid"],
    ["a day of another form", () => readGamePath({ ...facts, firstPlayDay: "March 1" }), "game_path_contract_invalid"],
    ["a rule of zero weeks", () => readGamePath({ ...facts, badge: { earned: false, rule: { ...facts.badge.rule, weeks: 0 } } }), "game_path_contract_invalid"],
  ])("%s", (_name, read, code) => {
    if (code === null) expect(read).not.toThrow();
    else {
      let caught: unknown = null;
      try {
        read();
      } catch (e) {
        caught = e;
      }
      expect(errorCode(caught)).toBe(code);
    }
  });

  test("playtest activity is read field by field", () => {
    expect(readPlaytestActivity({ links: [{ folderPath: "/g", playing: 1, reports: 0, crashes: 2 }, { folderPath: "/h", playing: -1, reports: 0, crashes: 0 }, "x"] })).toEqual([
      { folderPath: "/g", playing: 1, reports: 0, crashes: 2 },
    ]);
    expect(readPlaytestActivity({ links: "x" })).toBeNull();
    expect(readPlaytestActivity(null)).toBeNull();
  });
});
