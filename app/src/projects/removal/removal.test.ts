import { describe, expect, test } from "vitest";
import { projectRemovalCard, projectRemovalFailureMessage, removeZembrookAsking, type RemovalUi } from "./removal";
import { readRemovalPlan, readRemovalResult, type RemovalPlan } from "../../ipc/contracts/projectNotices";
import { DesktopLocalController } from "../../shell/controller";
import { LocalSync } from "../../ipc/localSync";
import { CommandError } from "../../ipc/errors";
import type { Invoke } from "../../ipc/core";
import { readHiddenProjects } from "../hiddenProjects";

// As the fake host's tables answer them (tests/fakes/web-host/scenarios.mjs).
const EMPTY_PLAN = { removable: false, projectName: "", removes: [], restores: [], blocks: [], references: [], stagedAddons: [], emptyFolders: [], lines: [], repositorySettings: [], hooks: [], kept: [], readOnly: [], lfsKept: false, world: false };
const NOTHING_TO_REMOVE = { ...EMPTY_PLAN, projectName: "star-hopper" };
const REMOVAL_PLAN = { ...EMPTY_PLAN, removable: true, projectName: "star-hopper", removes: ["addons/zembrook", "stage_generated", ".zembrook"], restores: ["application/run/main_scene"], emptyFolders: ["addons"], kept: ["GAME-BRIEF.md"], world: true };
const REMOVAL_PLAN_IN_USE = { ...REMOVAL_PLAN, references: [{ file: "scenes/level.tscn", uses: "stage_generated" }] };
const REMOVAL_DONE = { removed: ["addons/zembrook", "stage_generated", ".zembrook"], kept: [], restored: ["application/run/main_scene"], lfsKept: false };
const REMOVAL_KEPT = { removed: ["addons/zembrook", ".zembrook"], kept: ["stage_generated"], restored: [], lfsKept: false };

const plan = (over: Partial<RemovalPlan> = {}): RemovalPlan => ({ ...readRemovalPlan(REMOVAL_PLAN), ...over });

describe("the uninstall question", () => {
  test("summary, world, what stays and one destructive choice", () => {
    const card = projectRemovalCard(plan(), "star-hopper");
    expect(card.title).toBe("Uninstall Zembrook from star-hopper?");
    expect(card.paragraphs).toEqual([
      "This deletes 4 files and folders Zembrook added, puts one project setting back and takes Zembrook's entries out of project.godot. Details lists every file and setting.",
      "Scenes that use the StageCapabilities autoload stop loading: it goes with stage_generated/.",
      "What stays: GAME-BRIEF.md, and anything Zembrook built into your own scenes and scripts. Those are yours and aren't touched.",
    ]);
    expect(card.inUse).toBeNull();
    expect(card.choices).toEqual([{ id: "uninstall", label: "Uninstall", destructive: true }]);
    expect(card.details.map((d) => d.head)).toEqual([
      "This deletes what Zembrook added to the project:",
      "And the folders Zembrook created, which are left empty:",
      "It puts these project settings back to what they were:",
      "It takes Zembrook's autoloads and its [editor_plugins] entries out of project.godot.",
    ]);
    expect(card.details[1].items).toEqual(["addons/"]);
  });

  test.each([
    [{ removes: ["a"], emptyFolders: [], restores: ["x/y", "x/z"], kept: [], world: false }, "This deletes one file or folder Zembrook added, puts 2 project settings back and takes Zembrook's entries out of project.godot. Details lists every file and setting."],
    [{ removes: [], emptyFolders: [], restores: [], hooks: ["pre-commit"], kept: [], world: false }, "This takes Zembrook's entries out of project.godot and the Git repository. Details lists every file and setting."],
  ])("summary of %j", (over, want) => {
    expect(projectRemovalCard(plan(over), null).paragraphs[0]).toBe(want);
  });

  test("files still in use: their lines and the two choices; a nameless project", () => {
    const card = projectRemovalCard(readRemovalPlan({ ...REMOVAL_PLAN_IN_USE, projectName: "" }), null);
    expect(card.title).toBe("Uninstall Zembrook from this project?");
    expect(card.inUse?.lines).toEqual(["scenes/level.tscn uses stage_generated/"]);
    expect(card.choices.map((c) => [c.label, c.destructive])).toEqual([
      ["Keep files in use", false],
      ["Uninstall anyway", true],
    ]);
  });

  test("details of blocks, read-only files, staged add-ons and the repository", () => {
    const card = projectRemovalCard(
      plan({ blocks: ["README.md", ".gitignore"], readOnly: ["icon.png"], stagedAddons: ["dialogue", "tween"], lines: [".gitattributes"], repositorySettings: ["core.editor", "lfs.url"], hooks: ["pre-push"], lfsKept: true, kept: [] }),
      "p",
    );
    const text = card.details.map((d) => [d.head, ...d.items].join("|"));
    expect(text).toContain("It takes Zembrook's autoloads and its [editor_plugins] entries out of project.godot, and its marked block out of README.md and .gitignore.");
    expect(text).toContain("It makes icon.png read-only again.");
    expect(text).toContain("stage_generated holds the copies of dialogue and tween that an earlier Zembrook version added, and they go with it. A plugin of the same name in your own addons/ folder is yours and stays.");
    expect(text).toContain("From the Git repository it removes what Zembrook set:|.gitattributes: the Godot lines Zembrook added|.git/config: core.editor, lfs.url|.git/hooks: pre-push");
    expect(text[text.length - 1]).toBe("Git LFS stays set up, with its .gitattributes lines, hooks and filter: files in this repository are stored in it.");
    expect(card.paragraphs[2]).toBe("What stays: anything Zembrook built into your own scenes and scripts. Those are yours and aren't touched.");
  });
});

test.each([
  ["project_removal_editor_open", "Close the editor first: Zembrook's plugin is loaded in it. Then uninstall Zembrook from the project."],
  ["project_removal_game_running", "Stop the game (F8) first, then uninstall Zembrook from the project."],
  ["project_removal_nothing_recorded: no record", "project_removal_nothing_recorded: no record"],
  ["   ", "Zembrook couldn't be uninstalled from this project. Try again."],
])("failure %s", (text, want) => {
  expect(projectRemovalFailureMessage(new CommandError("remove_zembrook_from_project", text))).toBe(want);
});

test.each([
  ["a plan without removable", { projectName: "x" }, "project_removal_plan_contract_invalid"],
  ["a plan with a list of numbers", { ...REMOVAL_PLAN, removes: [1] }, "project_removal_plan_contract_invalid"],
  ["a reference without uses", { ...REMOVAL_PLAN, references: [{ file: "a" }] }, "project_removal_plan_contract_invalid"],
])("%s is refused", (_, v, code) => {
  expect(() => readRemovalPlan(v)).toThrow(code);
});
test("a removal answer without kept is refused", () => {
  expect(() => readRemovalResult({ removed: [] })).toThrow("remove_zembrook_from_project_contract_invalid");
});

// ---- the whole uninstall, on a real controller over a scripted program ----

const CHAT = "chat_00000000-0000-4000-8000-000000000001";
const chat = { id: CHAT, title: "Star Hopper", folderPath: "/home/me/games/star-hopper", createdAt: "2026-03-01T10:00:00Z", updatedAt: "2026-03-01T10:00:00Z", appServerThreadId: null, projectIdentity: null };
const snapshot = { schemaVersion: 1, version: "3.7.8", authenticated: true, chats: [chat], activeChat: null, hostMode: "app-window", hostChatId: null, chatHost: null };

async function uninstall(table: Record<string, unknown>, answers: { ask: string; done?: string }) {
  const calls: [string, unknown][] = [];
  const invoke = (async (command: string, args?: unknown) => {
    calls.push([command, args]);
    if (!(command in table)) throw new CommandError(command, `Command ${command} not found`);
    const v = table[command];
    if (v instanceof Error) throw v;
    return v;
  }) as unknown as Invoke;
  const controller = new DesktopLocalController({ sync: new LocalSync({ invoke, browserSession: false }), listen: async () => () => {}, online: () => true });
  await controller.readChats();
  const asked: string[] = [];
  const ui: RemovalUi = {
    ask: async (card) => {
      asked.push(card.title);
      return answers.ask as never;
    },
    done: async (card) => {
      asked.push(card.title, card.body);
      return (answers.done ?? "close") as never;
    },
  };
  const outcome = await removeZembrookAsking(controller, `local:${CHAT}`, ui);
  const usage = calls.filter(([c, a]) => c === "report_unsigned_desktop_event" && (a as { eventName: string }).eventName === "desktop.project_removal").map(([, a]) => (a as { metadata: unknown }).metadata);
  const toasts = controller.getState().toasts.map((t) => [t.kind, t.title, t.message]);
  const called = calls.map(([c]) => c).filter((c) => c !== "report_unsigned_desktop_event" && c !== "app_snapshot");
  controller.dispose();
  return { outcome, asked, usage, toasts, called, calls };
}

const base = { app_snapshot: snapshot, report_unsigned_desktop_event: null };

describe("uninstalling", () => {
  test("nothing recorded: no question, the nothing-to-remove words", async () => {
    const r = await uninstall({ ...base, project_removal_plan: NOTHING_TO_REMOVE }, { ask: "uninstall" });
    expect(r.outcome).toBe("nothing-to-remove");
    expect(r.asked).toEqual([]);
    expect(r.toasts).toEqual([["info", "", "Zembrook has added nothing to star-hopper."]]);
    expect(r.called).toEqual(["project_removal_plan"]);
  });

  test("cancelled at the question removes nothing", async () => {
    const r = await uninstall({ ...base, project_removal_plan: REMOVAL_PLAN }, { ask: "cancel" });
    expect(r.outcome).toBe("cancelled");
    expect(r.usage).toEqual([{ step: "planned" }, { step: "cancelled" }]);
    expect(r.called).toEqual(["project_removal_plan"]);
  });

  test("refused while the editor is open: the close-the-editor sentence, the project stays", async () => {
    const r = await uninstall({ ...base, project_removal_plan: REMOVAL_PLAN, remove_zembrook_from_project: new CommandError("remove_zembrook_from_project", "project_removal_editor_open") }, { ask: "uninstall" });
    expect(r.outcome).toBe("failed");
    expect(r.toasts).toEqual([["error", "Can't uninstall Zembrook from star-hopper", "Close the editor first: Zembrook's plugin is loaded in it. Then uninstall Zembrook from the project."]]);
    expect(r.usage).toEqual([{ step: "planned" }, { step: "failed", code: "project_removal_editor_open" }]);
    expect(r.called).not.toContain("delete_chats");
  });

  test("a program without the plan fails that step", async () => {
    const r = await uninstall(base, { ask: "uninstall" });
    expect(r.outcome).toBe("failed");
    expect(r.toasts[0][1]).toBe("Can't uninstall Zembrook from star-hopper");
    expect(r.usage).toEqual([{ step: "failed", code: "command_not_found" }]);
  });

  test("keeping files in use asks the removal to keep them and says so", async () => {
    const r = await uninstall({ ...base, project_removal_plan: REMOVAL_PLAN_IN_USE, remove_zembrook_from_project: REMOVAL_KEPT }, { ask: "keep-used" });
    expect(r.outcome).toBe("kept-used");
    expect(r.calls.find(([c]) => c === "remove_zembrook_from_project")?.[1]).toEqual({ chatId: CHAT, keepWhatIsUsed: true });
    expect(r.toasts).toEqual([["info", "", "Uninstalled Zembrook's editor plugin from star-hopper. Kept the files your scenes use."]]);
    expect(r.usage).toEqual([{ step: "planned" }, { step: "done" }]);
  });

  test.each([
    ["keep", false],
    ["remove", true],
  ])("removed, then %s in list", async (answer, hidden) => {
    window.localStorage.clear();
    const before = Date.now();
    const r = await uninstall(
      { ...base, project_removal_plan: REMOVAL_PLAN, remove_zembrook_from_project: { ...REMOVAL_DONE, lfsKept: true }, delete_chats: { schemaVersion: "zembrook.localChatDelete.v1", deletedChatIds: [CHAT], historyCleanup: "complete" } },
      { ask: "uninstall", done: answer },
    );
    expect(r.outcome).toBe("removed");
    expect(r.calls.find(([c]) => c === "remove_zembrook_from_project")?.[1]).toEqual({ chatId: CHAT, keepWhatIsUsed: false });
    expect(r.asked.slice(1)).toEqual([
      "Zembrook uninstalled from star-hopper",
      "The project folder is as you brought it, with Git LFS still set up for the files stored in it. Keep it on the Projects list? Opening it again asks before Zembrook adds anything.",
    ]);
    // Off Home's list only: no chat is deleted.
    expect(r.called).not.toContain("delete_chats");
    const list = readHiddenProjects();
    expect(list.map((e) => e.folderPath)).toEqual(hidden ? [chat.folderPath] : []);
    if (hidden) expect(list[0].hiddenAt).toBeGreaterThanOrEqual(before);
    expect(r.toasts.at(-1)).toEqual(["info", "", "Uninstalled Zembrook from star-hopper."]);
  });
});
