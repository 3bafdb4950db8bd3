import { beforeEach, describe, expect, test } from "vitest";
import { badgeCounts, briefProgress, GAME_PATH_DONE_PREFIX, gameAgeDays, gamePathRequestPath, gamePathSteps, nextStep, stepLine, takeNewlyDone } from "./gamePath";
import type { GamePathFacts } from "../ipc/contracts/home";

const RULE = { weeks: 3, builds: 2, testers: 3, daysBetweenBuilds: 7 };
const facts = (f: Partial<GamePathFacts> = {}): GamePathFacts => ({
  plays: 0,
  ownPlays: 0,
  ownPlaysNeeded: 3,
  weeks: 0,
  testers: 0,
  buildsApart: 0,
  firstPlayDay: null,
  secondWeekDay: null,
  storePage: false,
  badge: { earned: false, rule: RULE },
  ...f,
});

const BRIEF = "# Star Hopper\n\n## The game\nHop.\n\n## Next steps\n1. [x] Add a jump\n2. ~~Add coins~~\n3. Add a boss\n\n## Not in this version\n- Online play\n";

describe("brief progress", () => {
  test.each([
    [BRIEF, { done: 2, total: 3 }],
    ["# T\n## Next Steps\n- [ ] one\n- [X] two\n", { done: 1, total: 2 }],
    ["# T\n## Next steps\n", null],
    ["# T\nNo list here", null],
    [null, null],
  ])("%#", (md, want) => {
    expect(briefProgress(md)).toEqual(want);
  });
});

describe("the steps", () => {
  test("a fresh game: every step open, the brief's only with a brief, the first is next", () => {
    const steps = gamePathSteps(facts(), null, false);
    expect(steps.map((s) => s.kind)).toEqual(["first_playable", "played_yourself", "second_week", "first_tester", "second_build", "store_page"]);
    expect(steps.every((s) => !s.done)).toBe(true);
    expect(nextStep(steps)?.next).toBe("Get a first playable build");
    expect(gamePathSteps(facts(), null, true).map((s) => s.kind)).toContain("brief_step");
  });

  test.each<[string, Partial<GamePathFacts>, string]>([
    ["one more own play", { plays: 4, ownPlays: 2, firstPlayDay: "2026-03-01" }, "Play it 1 more time"],
    ["two more own plays", { plays: 4, ownPlays: 1 }, "Play it 2 more times"],
    ["the second build", { plays: 4, ownPlays: 3, weeks: 2, testers: 1, buildsApart: 1 }, "Share a second playtest build, 7 days after the first"],
  ])("next: %s", (_n, f, want) => {
    expect(nextStep(gamePathSteps(facts(f), null, false))?.next).toBe(want);
  });

  test("the brief's step is done with one done step; the list lines carry known days", () => {
    const steps = gamePathSteps(facts({ plays: 1, firstPlayDay: "2026-03-01", ownPlays: 3, weeks: 2, secondWeekDay: "2026-03-09" }), briefProgress(BRIEF), true);
    expect(steps.filter((s) => s.done).map((s) => s.kind)).toEqual(["first_playable", "played_yourself", "brief_step", "second_week"]);
    expect(steps.map(stepLine)).toEqual([
      "First playable: done Mar 1",
      "Played it yourself: done",
      "A step of the brief done: done",
      "A second week on it: done Mar 9",
      "First outside tester: not yet",
      "Second playtest build: not yet",
      "Steam page or website started: not yet",
    ]);
  });

  test("every step done leaves no next step; the badge counts stop at the rule", () => {
    const f = facts({ plays: 9, ownPlays: 9, weeks: 5, testers: 7, buildsApart: 4, storePage: true });
    expect(nextStep(gamePathSteps(f, null, false))).toBeNull();
    expect(badgeCounts(f)).toEqual([
      { name: "weeks", count: 3, needed: 3 },
      { name: "builds", count: 2, needed: 2 },
      { name: "testers", count: 3, needed: 3 },
    ]);
  });

  test("the request path carries the game key escaped; the age counts whole days", () => {
    expect(gamePathRequestPath(`zbp_local_asset_${"a".repeat(64)}`)).toBe(`/v1/community/games/me/path?project=zbp_local_asset_${"a".repeat(64)}`);
    expect(gamePathRequestPath("a b&c")).toBe("/v1/community/games/me/path?project=a%20b%26c");
    expect(gameAgeDays(facts({ firstPlayDay: "2026-03-01" }), new Date(2026, 2, 11, 23).getTime())).toBe(10);
    expect(gameAgeDays(facts(), Date.now())).toBe(0);
  });
});

describe("steps done since the last visit", () => {
  beforeEach(() => window.localStorage.clear());

  test("each newly done step is found once; an unreadable list counts as none", () => {
    const key = "zbp_local_asset_x";
    expect(takeNewlyDone(key, gamePathSteps(facts({ plays: 1 }), null, false))).toEqual(["first_playable"]);
    expect(takeNewlyDone(key, gamePathSteps(facts({ plays: 1 }), null, false))).toEqual([]);
    expect(takeNewlyDone(key, gamePathSteps(facts({ plays: 2, ownPlays: 3, testers: 1 }), null, false))).toEqual(["played_yourself", "first_tester"]);
    // A step that reads as not done again is not reported a second time.
    expect(takeNewlyDone(key, gamePathSteps(facts({ plays: 2, ownPlays: 3 }), null, false))).toEqual([]);
    expect(takeNewlyDone(key, gamePathSteps(facts({ plays: 2, ownPlays: 3, testers: 1 }), null, false))).toEqual([]);
    window.localStorage.setItem(GAME_PATH_DONE_PREFIX + key, "{not json");
    expect(takeNewlyDone(key, gamePathSteps(facts({ plays: 1 }), null, false))).toEqual(["first_playable"]);
  });
});
