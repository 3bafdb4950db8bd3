// @vitest-environment node
import { describe, expect, test } from "vitest";
import { createFailureReport, createProjectErrorMessage, nextFreeProjectName, projectFolderPath, projectNameFromIdea, projectNameFromSentence, projectNameProblem } from "./names";

describe("project names", () => {
  test.each([
    ["a platformer about a cat, with jumps", "A platformer about a cat"],
    ["...space rocks. Then more", "Space rocks"],
    ["con", "New Game Project"],
    ["   ", "New Game Project"],
    ["a/b:c*d", "A b c d"],
    ["a very long idea that goes on and on and on beyond forty", "A very long idea that goes on and on and"],
    ["一个游戏，很好", "一个游戏"],
  ])("idea %j", (idea, name) => {
    expect(projectNameFromIdea(idea)).toBe(name);
  });

  test("sentence cut without a blank", () => {
    expect(projectNameFromSentence("x".repeat(50))).toBe("X" + "x".repeat(39));
  });

  test.each([
    ["", "Enter a project name."],
    ["ok name", null],
    ["bad.", "A folder name"],
    ["a|b", "A folder name"],
    ["LPT1.txt", "A folder name"],
  ])("check %j", (name, problem) => {
    const p = projectNameProblem(name);
    if (problem === null) expect(p).toBeNull();
    else expect(p).toContain(problem);
  });

  test("free names and failures", () => {
    const taken = new Set(["G", "G (2)"]);
    expect(nextFreeProjectName("G", (n) => taken.has(n))).toBe("G (3)");
    expect(createProjectErrorMessage("project_rooted_mkdir_exclusive_failed: File exists (os error 17)")).toBe("A folder with this name already exists here");
    expect(createProjectErrorMessage("Command create_project_chat not found")).toBe("Zembrook couldn’t create the project. Try again.");
  });
});

test.each([
  ["project_rooted_mkdir_exclusive_failed: Cannot create a file when that file already exists. (os error 183)", true],
  ["project_rooted_mkdir_exclusive_failed: os error 80", true],
  ["project_rooted_mkdir_exclusive_failed: File exists (os error 17)", true],
  ["project_rooted_mkdir_exclusive_failed: every name up to 99 is taken", true],
  ["project_rooted_mkdir_exclusive_failed: Too many links (os error 170)", false],
  ["project_rooted_mkdir_exclusive_failed: Permission denied (os error 13)", false],
  ["project_parent_unavailable: File exists (os error 17)", false],
])("folder already there: %j", (text, there) => {
  expect(createProjectErrorMessage(text) === "A folder with this name already exists here").toBe(there);
});

test.each([
  ["project_parent_unavailable: Permission denied (os error 13)", { reason: "project_parent_unavailable", detail: "Zembrook couldn’t open that folder. Choose another location and try again.", diagnostic: "Permission denied (os error 13)" }],
  ["project_rooted_mkdir_exclusive_failed: /home/me/games/Moon: File exists (os error 17)", { reason: "project_rooted_mkdir_exclusive_failed", detail: "A folder with this name already exists here", diagnostic: null }],
  ["Operation not permitted", { reason: "create_failed", detail: "Zembrook couldn’t create the project. Try again.", diagnostic: null }],
  [`ab: ${"x".repeat(200)}`, { reason: "create_failed", detail: "Zembrook couldn’t create the project. Try again.", diagnostic: "x".repeat(160) }],
])("failure report of %j", (text, report) => {
  expect(createFailureReport(text)).toEqual(report);
});

test.each([
  ["/home/me/games", "Moon", "/home/me/games/Moon"],
  ["/home/me/games/", "Moon", "/home/me/games/Moon"],
  ["/", "Moon", "/Moon"],
  ["C:\\Users\\me\\games\\", "Moon", "C:\\Users\\me\\games\\Moon"],
])("folder of a project in %j", (parent, name, path) => {
  expect(projectFolderPath(parent, name)).toBe(path);
});
