// @vitest-environment node
import { describe, expect, test } from "vitest";
import { customEditor, developerWriteValue, editorDetail, editorOptionLabel, engineRow, freeUpBlock, locateFailure, modelChoice, moveFailure, settingsSections, storageSize } from "./rules";
import { readDeveloperSettings, readDeveloperToolsStatus, readGodotEngines, readLastOwnAi, readNewGamesFolder, readStorageMove, readStorageOverview, type GodotEngine } from "../ipc/contracts/settings";
import { CommandError } from "../ipc/errors";

const refusal = (text: string) => new CommandError("x", text);

test.each([
  [0, "0 bytes"],
  [1023, "1023 bytes"],
  [1024, "1 KB"],
  [1536, "1.5 KB"],
  [15.25 * 1024 * 1024, "15.3 MB"],
  [150.4 * 1024 ** 3, "150 GB"],
  [9.999 * 1024 ** 2, "10 MB"],
  [3 * 1024 ** 4, "3 TB"],
  [5000 * 1024 ** 4, "5000 TB"],
])("storage size of %d is %s", (bytes, shown) => {
  expect(storageSize(bytes)).toBe(shown);
});

test.each([
  [{ browserTab: false, localModels: false, accountShown: true }, ["general", "chat", "ai", "godot", "storage", "developer", "playtests", "privacy", "account"]],
  [{ browserTab: false, localModels: false, accountShown: false }, ["general", "chat", "ai", "godot", "storage", "developer", "playtests", "privacy"]],
  [{ browserTab: true, localModels: false, accountShown: true }, ["general", "chat", "ai", "privacy", "account"]],
])("sections for %o", (host, sections) => {
  expect(settingsSections(host)).toEqual(sections);
});

test.each([
  [null, "", null, 4],
  ["plan:auto", "plan:auto", null, 4],
  ["plan:pro", "plan:auto", "plan:auto", 4],
  ["claude-code", "claude-code", null, 4],
  ["claude-code:opus", "claude-code:opus", null, 5],
  ["chatgpt", "chatgpt", null, 4],
  ["something-else", "", null, 4],
])("model choice for %s", (remembered, value, restore, count) => {
  const c = modelChoice(remembered);
  expect([c.value, c.restore, c.options.length]).toEqual([value, restore, count]);
  expect(c.options.some((o) => o.value === c.value)).toBe(true);
});

test("developer settings read leniently and write the stored forms", () => {
  expect(readDeveloperSettings({ runAfterTurn: "off", fixAfterTurn: null, externalEditor: '{"kind":"zed"}', terminal: "system", permissionMode: "plan" })).toEqual({
    runAfterTurn: false,
    fixAfterTurn: true,
    externalEditor: { kind: "zed" },
    terminal: "system",
    permissionMode: "plan",
  });
  expect(readDeveloperSettings({ externalEditor: '{"kind":"custom","path":""}', terminal: "xterm", permissionMode: "yolo" })).toMatchObject({ externalEditor: null, terminal: null, permissionMode: null });
  expect(readDeveloperSettings({ externalEditor: "not json" }).externalEditor).toBeNull();
  expect(() => readDeveloperSettings("x")).toThrow("developer_settings_contract_invalid");
  expect(developerWriteValue("runAfterTurn", false)).toBe("off");
  expect(developerWriteValue("runAfterTurn", true)).toBeNull();
  expect(developerWriteValue("externalEditor", { kind: "custom", path: "/bin/ed", args: "{file}" })).toBe('{"kind":"custom","path":"/bin/ed","args":"{file}"}');
  expect(developerWriteValue("terminal", "system")).toBe("system");
  expect(customEditor("  /usr/bin/code ", "")).toEqual({ kind: "custom", path: "/usr/bin/code", args: "{file}" });
  expect(customEditor("   ", "{file}")).toBeNull();
});

describe("the external editor's detail", () => {
  const status = (over: object) => readDeveloperToolsStatus({ effective: '{"kind":"vscode"}', installed: { vscode: true, zed: false }, terminals: ["system", "bogus"], ...over });
  test.each([
    ["Godot chosen", { kind: "godot" as const }, status({}), "Scripts open in Godot's Script editor, while the chat is in the Godot editor."],
    ["chosen", { kind: "zed" as const }, status({}), "Scripts and every file:line link open here, at the line."],
    ["from Godot", null, status({ fromGodot: { kind: "rider" } }), "Rider, from your Godot's Text Editor › External setting."],
    ["found", null, status({}), "VS Code, found on this computer. Scripts and every file:line link open here, at the line."],
    ["none", null, null, "Scripts and file:line links open in the editor chosen here."],
  ])("%s", (_name, chosen, st, detail) => {
    expect(editorDetail(chosen, st)).toBe(detail);
  });
  test("tools status without an effective editor reads as none; unknown terminals dropped", () => {
    expect(readDeveloperToolsStatus({ installed: {} })).toBeNull();
    expect(status({})?.terminals).toEqual(["system"]);
    expect(editorOptionLabel("zed", status({}))).toBe("Zed (not found)");
    expect(editorOptionLabel("vscode", status({}))).toBe("VS Code");
  });
});

test("Godot rows: the bundled engine stays, a missing one says where it was", () => {
  const engines = readGodotEngines([
    { path: "/opt/z/godot", version: "4.4.1", source: "bundled", dotnet: false },
    { path: "/home/me/bin/godot", version: "4.3", source: "located", dotnet: true, major: "4" },
    { path: "/gone/godot", version: "4.2", source: "found", missing: true },
  ]);
  const rows = engines.map((e: GodotEngine) => engineRow(e, (p) => p.replace("/home/me", "~")));
  expect(rows).toEqual([
    { title: "Godot 4.4.1", detail: "Included with Zembrook · /opt/z/godot", copy: true, remove: false },
    { title: "Godot 4.3 (.NET)", detail: "~/bin/godot", copy: true, remove: true },
    { title: "Unknown Godot version", detail: "Not found at /gone/godot", copy: false, remove: true },
  ]);
  expect(engines[1].major).toBe(0);
  expect(() => readGodotEngines([{ path: "/x", version: "4", source: "web" }])).toThrow("godot_engines_contract_invalid");
  for (const text of ["godot_engine_not_godot: no", "godot_engine_not_found_at_path: gone"]) {
    const f = locateFailure(refusal(text));
    expect(f.known).toBe(true);
    expect(f.text).toMatch(/^That file isn't a Godot editor/);
  }
  expect(locateFailure(refusal("developer_godot_appimage"))).toEqual({ text: "Zembrook can't run Godot from an AppImage. Extract it and choose the Godot executable inside.", known: true });
  expect(locateFailure(refusal("developer_godot_script: #!/bin/sh"))).toMatchObject({ text: "That file is a launcher script. Choose the Godot executable it starts.", known: true });
  expect(locateFailure(refusal("Command locate_godot_engine not found"))).toEqual({ text: "That Godot version couldn't be added. Try again.", known: false });
});

test("storage answers: unknown places dropped, a place without a path refused", () => {
  const o = readStorageOverview({
    locations: [
      { id: "games", path: "/home/me/Games", bytes: 10, movable: false, yours: true },
      { id: "telemetry", path: "/x" },
      { id: "undoHistory", path: "/d/undo", bytes: null, movable: true },
    ],
    freeableBytes: null,
    moving: { location: "undoHistory", copiedBytes: 1, totalBytes: 2 },
  });
  expect(o.places.map((p) => p.id)).toEqual(["games", "undoHistory"]);
  expect(o.moving?.location).toBe("undoHistory");
  expect(() => readStorageOverview({ locations: [{ id: "games" }] })).toThrow("storage_overview_contract_invalid");
  expect(() => readStorageOverview({})).toThrow("storage_overview_contract_invalid");
  expect(() => readStorageMove({ leftover: null })).toThrow("storage_move_contract_invalid");
  expect(readStorageMove({ path: "/n", leftover: "" })).toEqual({ path: "/n", leftover: null });
  expect(freeUpBlock(0, false)).toBe("Nothing to free up.");
  expect(freeUpBlock(null, false)).toBe("Calculating…");
  expect(freeUpBlock(10, true)).toBe("Wait for the move to finish.");
  expect(freeUpBlock(10, false)).toBeNull();
  expect(moveFailure(refusal("storage_move_no_space: 1 GB short"))).toBe("There isn't enough free space on that drive.");
  expect(moveFailure(refusal("io_failed: x"))).toBe("Couldn't move the folder. Nothing was changed.");
});

test("folder and model answers of the wrong shape are refused", () => {
  expect(() => readNewGamesFolder({ folder: "", chosen: false })).toThrow("new_games_folder_contract_invalid");
  expect(readNewGamesFolder({ folder: "/g", chosen: true })).toEqual({ folder: "/g", chosen: true });
  expect(readLastOwnAi(null)).toBeNull();
  expect(() => readLastOwnAi(7)).toThrow("last_own_ai_contract_invalid");
});
