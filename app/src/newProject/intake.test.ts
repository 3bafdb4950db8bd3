// @vitest-environment node
import { expect, test } from "vitest";
import { chosenFolder, intakeStep, parentFolder, readOpenPath } from "./intake";
import { readOpenLocation } from "./openLocation";

const zip = (fields: Record<string, unknown>) => readOpenPath({ kind: "zip", zipPath: "/d/games.zip", folderPath: "/d/games", folderExists: false, projects: ["a/project.godot"], error: null, ...fields });

test.each([
  [readOpenPath({ kind: "folder", folderPath: "/g" }), { do: "open", folderPath: "/g" }],
  [zip({ projects: ["a/project.godot", "b/project.godot"] }), { do: "unpack", zipPath: "/d/games.zip", choices: ["a/project.godot", "b/project.godot"] }],
  [zip({}), { do: "unpack", zipPath: "/d/games.zip", choices: [] }],
  [zip({ folderExists: true }), { do: "ask-existing", zipPath: "/d/games.zip", folderPath: "/d/games" }],
  [zip({ folderExists: true, projects: ["a/project.godot", "b/project.godot"] }), { do: "ask-existing", zipPath: "/d/games.zip", folderPath: "/d/games" }],
  // A name that gives no folder: the unpack step says why.
  [zip({ folderPath: null }), { do: "unpack", zipPath: "/d/games.zip", choices: [] }],
  [zip({ error: "bad header" }), { do: "refuse", line: "games.zip couldn’t be read as a .zip file." }],
  [zip({ projects: [] }), { do: "refuse", line: "There’s no project.godot in games.zip." }],
  [readOpenPath({ kind: "missing" }), { do: "refuse", line: "games.zip isn’t there any more." }],
  [readOpenPath({ kind: "file" }), { do: "refuse", line: "games.zip isn’t a Godot project. Open a project’s folder, its project.godot or a .zip of it." }],
] as const)("%j", (inspected, step) => {
  expect(intakeStep("/d/games.zip", inspected)).toEqual(step);
});

test("wrong shapes and chosen folders", () => {
  expect(() => readOpenPath({ kind: "folder" })).toThrow("inspect_open_path_contract_invalid");
  expect(() => readOpenPath({ kind: "zip", zipPath: "/z", folderPath: "/f", folderExists: false, projects: [1] })).toThrow("inspect_open_path_contract_invalid");
  expect(chosenFolder("/d/games/", "b/project.godot")).toBe("/d/games/b");
  expect(chosenFolder("/d/games", "project.godot")).toBe("/d/games");
});

test.each([
  ["/home/me/games/Star Hopper", "/home/me/games"],
  ["/home/me/games/Star Hopper/", "/home/me/games"],
  ["/home/me/Downloads/game.zip", "/home/me/Downloads"],
  ["/game.zip", "/"],
  ["/", "/"],
  ["C:\\games\\Star", "C:\\games"],
  ["C:\\Star", "C:\\"],
])("parent of %s", (path, parent) => {
  expect(parentFolder(path)).toBe(parent);
});

test.each([
  ["/home/me/games", "/home/me/games"],
  ["C:\\games", "C:\\games"],
  [null, null],
  ["", null],
  ["games", null],
  ["~/games", null],
  ["/home/me/\ngames", null],
  ["/" + "a".repeat(4096), null],
])("stored location %j", (stored, read) => {
  expect(readOpenLocation(stored)).toBe(read);
});
