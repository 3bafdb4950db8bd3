import { describe, expect, test } from "vitest";
import { CommandError } from "../../ipc/errors";
import { briefProgressText, codeEditorFailure, projectBarLabel, projectMenuGroups, projectName, shortParentFolder } from "./bar";

test.each([
  ["Moon Run", false, "Project actions for Moon Run"],
  ["Moon Run", true, "Project actions for Moon Run, multiplayer"],
])("label of %s (multiplayer %s)", (name, mp, want) => {
  expect(projectBarLabel(name, mp)).toBe(want);
});

test.each([
  ["/home/ana/games/moon-run", "moon-run"],
  ["/home/ana/games/moon-run/", "moon-run"],
  ["C:\\Games\\Moon", "Moon"],
])("project name of %s", (path, want) => {
  expect(projectName(path)).toBe(want);
});

describe("brief progress", () => {
  test.each([
    [{ done: 2, total: 5 }, { short: "2/5", spoken: "2 of 5 brief steps done" }],
    [{ done: 0, total: 1 }, { short: "0/1", spoken: "0 of 1 brief steps done" }],
    [{ done: 3, total: 3 }, { short: "3/3", spoken: "3 of 3 brief steps done" }],
    [null, null],
    [{ done: 0, total: 0 }, null],
    [{ done: 4, total: 3 }, null],
    [{ done: -1, total: 3 }, null],
    [{ done: 1.5, total: 3 }, null],
  ])("%j", (p, want) => {
    expect(briefProgressText(p)).toEqual(want);
  });
});

describe("parent folder beside the name", () => {
  test.each([
    ["/home/ana/games/moon", 28, "/home/ana/games"],
    ["/home/ana/games/moon/", 28, "/home/ana/games"],
    ["/moon", 28, "/"],
    ["moon", 28, ""],
    ["/", 28, ""],
    ["C:\\Games\\Moon", 28, "C:\\Games"],
    // Whole trailing folders are kept behind "…".
    ["/home/ana/projects/2026/godot/moon", 20, "…/2026/godot"],
    ["C:\\Users\\ana\\Documents\\Godot\\Moon", 18, "…\\Documents\\Godot"],
    // One folder too long for the room keeps its end.
    ["/home/a-very-long-folder-name-here/moon", 12, "…r-name-here"],
    // Characters, not UTF-16 units, are counted.
    ["/home/ana/🎮🎮🎮🎮🎮/moon", 10, "…/🎮🎮🎮🎮🎮"],
  ])("%s in %i", (path, max, want) => {
    const got = shortParentFolder(path, max);
    expect(got).toBe(want);
    expect(Array.from(got).length).toBeLessThanOrEqual(max);
  });
});

test.each([
  ["app-window", true, [["open_code_editor"], ["open_project", "close_project", "uninstall_zembrook"]]],
  ["editor-dock", true, [["open_code_editor"]]],
  ["browser-tab", true, []],
  ["app-window", false, [["open_project", "close_project"]]],
] as const)("menu offered in %s (folder %s)", (host, folder, want) => {
  expect(projectMenuGroups(host, folder)).toEqual(want);
});

test.each([
  ["code_editor_path_missing: gone", "That file or folder isn't on this computer any more. It may have been moved or deleted."],
  ["code_editor_not_found: code", "The code editor wasn't found on PATH or in its install folder. Install it, or choose another editor in Settings › Developer."],
  ["code_editor_is_godot: x", "Godot's Script editor is the editor in Settings › Developer. Choose another to open files outside Godot."],
  ["something_else: x", "The code editor didn't start. Try again, or check its path in Settings › Developer."],
])("code editor failure %s", (text, want) => {
  expect(codeEditorFailure(new CommandError("open_in_external_editor", text), null)).toBe(want);
});
