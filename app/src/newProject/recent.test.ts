// @vitest-environment node
import { expect, test } from "vitest";
import { readRecentProjects, recentLabel, shortFolder } from "./recent";
import { readUnityFacts, readUnityHubProjects, readUnityImport } from "../ipc/contracts/unity";

test("Godot's list: names trimmed, a blank name falls back to the folder, repeats and empty folders left out", () => {
  const list = readRecentProjects([
    { folderPath: "/g/a", name: " Alpha ", favorite: true, lastEditedMs: 1 },
    { folderPath: "/g/b", name: "  ", favorite: false, lastEditedMs: null },
    { folderPath: "/g/a", name: "Again", favorite: false, lastEditedMs: null },
    { folderPath: "", name: "Nowhere", favorite: false, lastEditedMs: null },
  ]);
  expect(list.map(recentLabel)).toEqual(["Alpha", "b"]);
  expect(list[0].favorite).toBe(true);
});

test.each([[{}], [[{ folderPath: 3, favorite: false }]], [[{ folderPath: "/g", name: 3, favorite: false }]]])("a list of the wrong shape fails %j", (v) => {
  expect(() => readRecentProjects(v)).toThrow("godot_recent_projects_contract_invalid");
});

test.each([
  ["/home/me/games/kart", "…/games/kart"],
  ["/games/kart", "/games/kart"],
  ["C:\\Users\\me\\games\\kart", "…\\games\\kart"],
])("short folder of %s", (path, short) => {
  expect(shortFolder(path)).toBe(short);
});

test.each([
  ["not a Unity project", { unityProject: false }, null],
  ["a Unity project", { unityProject: true, unityVersion: "6000.0.1f1" }, { unityVersion: "6000.0.1f1" }],
  ["no version", { unityProject: true, unityVersion: "" }, { unityVersion: "unknown" }],
  ["no flag", { unityVersion: "1" }, "unity_project_facts_contract_invalid"],
])("facts: %s", (_n, v, expected) => {
  if (typeof expected === "string") expect(() => readUnityFacts(v)).toThrow(expected);
  else expect(readUnityFacts(v)).toEqual(expected);
});

test("Hub rows without a path are left out; a non-list fails", () => {
  expect(readUnityHubProjects([{ name: "A", path: "/u/a", version: "1" }, { name: "B" }])).toEqual([{ name: "A", path: "/u/a", version: "1" }]);
  expect(() => readUnityHubProjects({})).toThrow("unity_hub_projects_contract_invalid");
});

test.each([
  [{ projectPath: "/g/Kart" }, { kind: "done", projectPath: "/g/Kart" }],
  [{ failed: { message: " bad ", projectPath: null }, stopped: false }, { kind: "failed", stopped: false, message: "bad", projectPath: null }],
  [{ failed: "x", stopped: true }, "convert_unity_project_contract_invalid"],
  [{ projectPath: "" }, "convert_unity_project_contract_invalid"],
])("import outcome %j", (v, expected) => {
  if (typeof expected === "string") expect(() => readUnityImport(v)).toThrow(expected);
  else expect(readUnityImport(v)).toEqual(expected);
});
