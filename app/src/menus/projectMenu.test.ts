// @vitest-environment node
import { describe, expect, test } from "vitest";
import { projectMenuEntries, type ProjectMenuFacts, type ProjectMenuItemId } from "./projectMenu";
import { projectNameProblem, readProjectRename, type ProjectEngineReport } from "../ipc/contracts/projects";
import type { GodotEngine } from "../ipc/contracts/settings";
import { engineChoices, godotRelease, projectEngineFact } from "../projects/projectEngine";
import { buildBrowserGameCommands, paletteMatches } from "./commands";

const ALL: ProjectMenuItemId[] = ["open", "open_as_chat", "new_chat", "open_godot", "show_folder", "open_code_editor", "open_terminal", "rename", "godot_version", "uninstall", "remove_from_list", "delete"];
const offered = Object.fromEntries(ALL.map((id) => [id, true]));

const base: ProjectMenuFacts = {
  browserTab: false,
  busy: false,
  hasFolder: true,
  received: false,
  hasChat: true,
  revealLabel: "Show in file manager",
  codeEditorLabel: "Open in VS Code",
  codeEditorReason: null,
  engine: { version: "4.3.0", own: true },
  additions: true,
};

// The menu as text: "-" for a separator, "label | reason or detail".
const shown = (facts: Partial<ProjectMenuFacts>, handlers: Record<string, unknown> = offered) =>
  projectMenuEntries({ ...base, ...facts }, handlers).map((e) => (e.kind === "separator" ? "-" : [e.label, e.reason ?? e.detail].filter(Boolean).join(" | ")));

describe("the project menu", () => {
  test("every row in order, with its separators and the engine's words", () => {
    expect(shown({})).toEqual([
      "Open",
      "Open as chat",
      "-",
      "New chat",
      "Open without Zembrook",
      "Show in file manager",
      "Open in VS Code",
      "Open in Terminal",
      "Rename…",
      "-",
      "Godot version… | 4.3.0, your own Godot",
      "Uninstall Zembrook from project…",
      "Remove from list",
      "Delete project…",
    ]);
    expect(shown({ engine: { version: "4.4.1", own: false } })).toContain("Godot version… | 4.4.1, included with Zembrook");
  });

  test("the browser tab keeps the game's own rows", () => {
    expect(shown({ browserTab: true })).toEqual(["Open", "-", "New chat", "Rename…", "-", "Delete game…"]);
  });

  test.each([
    ["busy", { busy: true }, { Open: "Wait for the action in progress to finish.", "Show in file manager": null, "Remove from list": "Wait for the action in progress to finish." }],
    ["busy beats no folder", { busy: true, hasFolder: false }, { "Rename…": "Wait for the action in progress to finish.", "Open in Terminal": "This project has no folder on this computer." }],
    ["no folder", { hasFolder: false }, { Open: null, "New chat": "This project has no folder on this computer.", "Delete project…": "This project has no folder on this computer.", "Remove from list": null }],
    [
      "a received game",
      { received: true },
      { "New chat": "A game someone sent you plays only. Use New project to start your own.", "Open without Zembrook": "A received game can't be opened as a project.", "Rename…": null },
    ],
    ["no folder beats received", { received: true, hasFolder: false }, { "New chat": "This project has no folder on this computer." }],
    ["received beats no chat", { received: true, hasChat: false }, { "Open without Zembrook": "A received game can't be opened as a project." }],
    ["no chat", { hasChat: false }, { "Open without Zembrook": "Start a chat in this project first (New chat).", "Uninstall Zembrook from project…": "Start a chat in this project first (New chat).", "New chat": null }],
    ["the code editor's own reason", { codeEditorReason: "No code editor found." }, { "Open in VS Code": "No code editor found." }],
  ] as const)("%s", (_, facts, want) => {
    const rows = projectMenuEntries({ ...base, ...facts }, offered);
    for (const [label, reason] of Object.entries(want)) {
      const row = rows.find((r) => r.kind === "item" && r.label === label);
      expect(row && row.kind === "item" ? row.reason : "absent", label).toBe(reason);
    }
  });

  test("rows without a handler, an engine or additions are left out, and no separator doubles", () => {
    expect(shown({ engine: null, additions: false }, { open: true, delete: true })).toEqual(["Open", "-", "Delete project…"]);
    expect(shown({ engine: null, additions: false }, { open: true, remove_from_list: true })).toEqual(["Open", "-", "Remove from list"]);
  });

  test("the delete row is drawn as destructive", () => {
    const del = projectMenuEntries(base, offered).find((e) => e.kind === "item" && e.id === "delete");
    expect(del && del.kind === "item" && del.destructive).toBe(true);
  });
});

describe("renaming", () => {
  test.each([
    ["Cave Diver", null],
    ["  Cave Diver  ", null],
    ["", "empty"],
    ["   ", "empty"],
    ["x".repeat(80), null],
    ["x".repeat(81), "invalid"],
    ["two\nlines", "invalid"],
    ['quote " and ; are fine', null],
  ] as const)("the typed name %j", (typed, want) => {
    expect(projectNameProblem(typed)).toBe(want);
  });

  test.each([
    [{ settings: { "application/config/name": "Cave Diver" }, changed: ["application/config/name"], notes: [] }, "Cave Diver"],
    [{ settings: { "application/config/name": " Cave Diver " } }, "Cave Diver"],
    [{ settings: { "application/config/name": "" } }, "project_rename_contract_invalid"],
    [{ settings: {} }, "project_rename_contract_invalid"],
    [{ settings: { "application/config/name": 3 } }, "project_rename_contract_invalid"],
    ["Cave Diver", "project_rename_contract_invalid"],
    [null, "project_rename_contract_invalid"],
    [{ name: "Cave Diver" }, "project_rename_contract_invalid"],
    [{ settings: { "application/config/name": "a\u0000b" } }, "project_rename_contract_invalid"],
    [{ settings: { "application/config/name": "x".repeat(81) } }, "project_rename_contract_invalid"],
  ] as const)("the answer %j", (answer, want) => {
    let got: string;
    try {
      got = readProjectRename(answer);
    } catch (e) {
      got = (e as Error).message;
    }
    expect(got).toContain(want);
  });
});

describe("a browser tab's game rows", () => {
  const run = () => {};
  const all = { rename_game: run, download_web_build: run, download_project: run, delete_game: run };
  test.each([
    [false, "Nothing is built yet."],
    [true, undefined],
  ] as const)("a web build built %s", (webBuilt, reason) => {
    const rows = buildBrowserGameCommands({ webBuilt }, all);
    expect(rows.map((c) => [c.id, c.menu, c.label])).toEqual([
      ["rename_game", "project", "Rename…"],
      ["download_web_build", "project", "Download web build"],
      ["download_project", "project", "Download project"],
      ["delete_game", "project", "Delete game…"],
    ]);
    expect(rows[1].disabledReason).toBe(reason);
    // "html5" finds the web build only once there is one.
    expect(paletteMatches(rows, "html5").map((c) => c.id)).toEqual(webBuilt ? ["download_web_build"] : []);
  });

  test("only offered rows show", () => {
    expect(buildBrowserGameCommands({ webBuilt: false }, { download_project: run }).map((c) => c.id)).toEqual(["download_project"]);
  });
});

describe("the project's Godot", () => {
  test.each([
    ["4.4.1", "4.4.1"],
    ["4.4.1.stable", "4.4.1"],
    ["4.5-beta2", "4.5"],
    ["4.3.0.1", "4.3.0"],
    ["custom", "custom"],
  ])("the included %s reads %s", (version, shown) => {
    expect(godotRelease(version)).toBe(shown);
  });

  const report = (over: Partial<ProjectEngineReport> = {}): ProjectEngineReport => ({ path: "/g/godot", version: "4.3", series: "4.3", dotnet: false, missing: false, ...over });
  test.each([
    ["its own Godot", report(), "4.4.1", { version: "4.3", own: true }],
    ["the included one", null, "4.4.1", { version: "4.4.1", own: false }],
    ["included, not read yet", null, null, null],
    ["its own Godot, gone", report({ missing: true }), "4.4.1", null],
  ] as const)("%s", (_, r, included, want) => {
    expect(projectEngineFact(r, included)).toEqual(want);
  });

  test("at most five found Godots; two alike are told apart by their folder", () => {
    const engine = (path: string, version: string, dotnet = false, source: GodotEngine["source"] = "found"): GodotEngine =>
      ({ path, version, series: "", major: 4, minor: 0, patch: 0, status: "", dotnet, source, foundBy: null, missing: false });
    const list = [engine("/opt/z/godot", "4.4.1", false, "bundled"), engine("/a/godot", "4.3"), engine("/b/godot", "4.3"), engine("/c/godot", "4.3", true), ...["4.0", "4.1", "4.2"].map((v) => engine(`/d/${v}`, v))];
    expect(engineChoices(list, (p) => p).map((c) => c.label)).toEqual(["Godot 4.3 · /a/godot", "Godot 4.3 · /b/godot", "Godot 4.3 (.NET)", "Godot 4.0", "Godot 4.1"]);
  });
});
