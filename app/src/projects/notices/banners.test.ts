// @vitest-environment node
import { describe, expect, test } from "vitest";
import { deriveLocalBanners, editorBandOf, editorExitCodeText, foldTone, localBannerKey, projectNoticesLabel, recoveryBandCopy, type ProjectNoticeState } from "./banners";
import { readReconciliation } from "../../ipc/contracts/projectNotices";

const base: ProjectNoticeState = { project: "moon-run", hasChat: true, folderStatus: "ok", reconciliation: null, setAsideImports: 0 };
const conflicts = (list: { kind: string; path: string; detail: string }[]) => ({ status: "stage_owned_conflict" as const, conflicts: list });

describe("notices of a project's state", () => {
  test("a clean project has none", () => {
    expect(deriveLocalBanners(base)).toEqual([]);
    expect(deriveLocalBanners({ ...base, reconciliation: { status: "clean", conflicts: [] } })).toEqual([]);
  });

  test("files changed outside: one line per conflict, keep and fix actions", () => {
    const [b] = deriveLocalBanners({
      ...base,
      reconciliation: conflicts([
        { kind: "capability_manifest_missing", path: ".zembrook/stage-capabilities/manifest.json", detail: "x" },
        { kind: "stage_identity_mismatch", path: ".zembrook/stage-capabilities/manifest.json", detail: "x" },
        { kind: "stage_namespace_missing", path: ".zembrook", detail: "x" },
        { kind: "something_new", path: "a.gd", detail: "changed" },
      ]),
    });
    expect(b.title).toBe("moon-run: files changed outside Zembrook");
    expect(b.tone).toBe("danger");
    expect(b.details).toEqual([
      ".zembrook/stage-capabilities/manifest.json: deleted, or names no project",
      ".zembrook/stage-capabilities/manifest.json: names a different project than this chat",
      ".zembrook/stage-capabilities/: deleted",
      "a.gd: changed",
    ]);
    expect(b.actions.map((a) => a.label)).toEqual(["Keep my changes", "Fix with Zembrook"]);
    const fix = b.actions[1].fix!;
    expect(fix.startsWith("These files in this project changed outside Zembrook and no longer match Zembrook's record of them:\n- .zembrook/stage-capabilities/manifest.json: deleted")).toBe(true);
    expect(fix.endsWith("\nCheck what changed and tell me what to do.")).toBe(true);
  });

  test.each([
    ["missing", true, "moon-run folder missing", "Zembrook can't find this project's folder where it was. It may have been moved, renamed or deleted. Use Locate folder… to point Zembrook at it.", ["Locate folder…"]],
    ["identity_changed", true, "moon-run folder replaced", "A different folder now sits where this project's folder was, so Zembrook doesn't write to it. Use Locate folder… to point Zembrook at it.", ["Locate folder…"]],
    ["missing", false, "moon-run folder missing", "Zembrook can't find this project's folder where it was. It may have been moved, renamed or deleted.", []],
  ] as const)("folder %s (chat %s)", (status, hasChat, title, message, actions) => {
    const [b] = deriveLocalBanners({ ...base, folderStatus: status, hasChat });
    expect([b.title, b.message, b.actions.map((a) => a.label)]).toEqual([title, message, actions]);
  });

  test("a nameless project is This project", () => {
    expect(deriveLocalBanners({ ...base, project: null, folderStatus: "missing" })[0].title).toBe("This project folder missing");
  });

  test.each([
    [1, "An asset import didn't finish", /^It couldn't be put back/, "An asset import didn't finish and was set aside. Import it again."],
    [3, "3 asset imports didn't finish", /^They couldn't be put back.*import them again\.$/, "3 asset imports didn't finish and were set aside. Import them again."],
  ])("%i imports set aside", (n, title, message, fix) => {
    const [b] = deriveLocalBanners({ ...base, setAsideImports: n });
    expect(b.tone).toBe("info");
    expect(b.title).toBe(title);
    expect(b.message).toMatch(message);
    expect(b.actions).toEqual([{ id: "fix", label: "Fix with Zembrook", fix }]);
  });

  test("two notices fold under one label with the worst tone; keys differ by words", () => {
    const list = deriveLocalBanners({ ...base, folderStatus: "missing", setAsideImports: 2 });
    expect(list.map((b) => b.kind)).toEqual(["folder-missing", "imports-set-aside"]);
    expect(projectNoticesLabel(list.length)).toBe("2 project notices");
    expect(projectNoticesLabel(1)).toBe("1 project notice");
    expect(foldTone(list)).toBe("danger");
    expect(foldTone(list.slice(1))).toBe("info");
    expect(localBannerKey(list[1])).toBe(["imports-set-aside", list[1].title, list[1].message].join("\n"));
    // A dismissal keyed on two imports does not hide the notice of three.
    expect(localBannerKey(deriveLocalBanners({ ...base, setAsideImports: 3 })[0])).not.toBe(localBannerKey(list[1]));
  });
});

test.each([
  [0xc0000005, "Godot exited with 0xC0000005 (access violation)."],
  [-1073741819, "Godot exited with 0xC0000005 (access violation)."],
  [3221225725, "Godot exited with 0xC00000FD (stack overflow)."],
  [0x80000003, "Godot exited with 0x80000003 (breakpoint)."],
  [1, "Godot exited with 1."],
  [255, "Godot exited with 255."],
  [256, "Godot exited with 0x00000100."],
  [-1, "Godot exited with 0xFFFFFFFF."],
  ["signal:11", "Godot exited with signal 11."],
  [1.5, "Godot's editor closed unexpectedly."],
  [null, "Godot's editor closed unexpectedly."],
])("exit code %s", (code, want) => {
  expect(editorExitCodeText(code)).toBe(want);
});

test.each([
  [{ chatId: "c", exitCode: 139, terminatedByApp: false, turnRunning: false }, { chatId: "c", band: { kind: "crashed", exitCode: 139 } }],
  [{ chatId: "c", exitCode: 1, terminatedByApp: false, turnRunning: true }, { chatId: "c", band: { kind: "crashed", exitCode: 1 } }],
  [{ chatId: "c", exitCode: 0, terminatedByApp: false, turnRunning: true }, { chatId: "c", band: { kind: "closed-during-turn" } }],
  [{ chatId: "c", exitCode: null, terminatedByApp: false }, { chatId: "c", band: { kind: "crashed", exitCode: null } }],
  [{ chatId: "c", exitCode: 0, terminatedByApp: false, displayDriverReset: { adapters: [{ name: "GPU", driver: "1" }] } }, { chatId: "c", band: { kind: "driver" } }],
  [{ chatId: "c", exitCode: 0, terminatedByApp: false, displayDriverReset: { adapters: [{ name: "" }] } }, null],
  [{ chatId: "c", exitCode: 1, terminatedByApp: true }, null],
  [{ chatId: "", exitCode: 1 }, { chatId: null, band: { kind: "crashed", exitCode: 1 } }],
  [{ chatId: "c", exitCode: "1" }, null],
  ["closed", null],
])("editor closed %j", (payload, want) => {
  expect(editorBandOf(payload)).toEqual(want);
});

test("bands: crash and driver draw attention and open the log; a turn-time close has no action", () => {
  expect(recoveryBandCopy({ kind: "crashed", exitCode: 2 })).toEqual({ title: "Godot exited with 2.", message: "The chat is here. Open editor brings the editor back.", action: { id: "open_editor_log", label: "Open editor log" }, attention: true });
  expect(recoveryBandCopy({ kind: "driver" }).action?.label).toBe("Open editor log");
  expect(recoveryBandCopy({ kind: "closed-during-turn" })).toEqual({ title: "Godot's editor closed.", message: "The turn keeps running here. Open editor brings the editor back.", action: null, attention: false });
  expect(recoveryBandCopy({ kind: "read-only" }).action?.label).toBe("Add Zembrook…");
});

test.each([
  ["not JSON", "{"],
  ["another schema", JSON.stringify({ schemaVersion: "x", status: "clean", conflicts: [] })],
  ["unknown status", JSON.stringify({ schemaVersion: "zembrook.localStageReconciliation.v1", status: "odd", conflicts: [] })],
  ["a conflict without a path", JSON.stringify({ schemaVersion: "zembrook.localStageReconciliation.v1", status: "stage_owned_conflict", conflicts: [{ kind: "k", detail: "d" }] })],
  ["null", null],
])("a report that is %s is refused", (_, v) => {
  expect(() => readReconciliation(v)).toThrow("reconcile_project_contract_invalid");
});
