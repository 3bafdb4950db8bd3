import { expect, test } from "vitest";
import { openDecision, openFailureLine, ProjectIntake } from "./openFlow";
import { CommandError } from "../ipc/errors";
import type { OpenScan } from "../ipc/contracts/projects";
import { readOpenScan } from "../ipc/contracts/projects";
import type { Intake } from "./IntakeCard";
import { editorBandFor, setEditorBand } from "../projects/notices/editorBands";
import { hideProject, readHiddenProjects } from "../projects/hiddenProjects";

const scan = (fields: Partial<OpenScan>): OpenScan => ({ cardState: "ready", godotProject: true, emptyProject: false, findings: [], resolvedFolder: null, projectsWithin: [], ...fields });
const noGodot = { id: "project.no_project_godot", severity: "blocking", title: "Not a Godot project" };

test.each([
  ["a project", scan({}), { do: "bind", folderPath: "/g/a", found: null }],
  ["not set up here", scan({ cardState: "not-ours" }), { do: "bind", folderPath: "/g/a", found: null }],
  ["a linked folder", scan({ resolvedFolder: "/real/a" }), { do: "bind", folderPath: "/real/a", found: null }],
  [
    "two projects below",
    scan({ godotProject: false, cardState: "not-a-game", findings: [noGodot], projectsWithin: [{ folderPath: "/g/a/x", relativePath: "x", name: "Xeno" }, { folderPath: "/g/a/y/z", relativePath: "y/z", name: null }] }),
    { do: "choose", folderPath: "/g/a", projects: [{ folderPath: "/g/a/x", label: "Xeno" }, { folderPath: "/g/a/y/z", label: "y/z" }] },
  ],
  ["one project below", scan({ godotProject: false, cardState: "not-a-game", findings: [noGodot], projectsWithin: [{ folderPath: "/g/a/x", relativePath: "x", name: null }] }), { do: "bind", folderPath: "/g/a/x", found: "x" }],
  ["no project.godot", scan({ godotProject: false, cardState: "not-a-game", findings: [noGodot] }), { do: "no-project", folderPath: "/g/a" }],
  ["an empty folder", scan({ godotProject: false, emptyProject: true, findings: [{ id: "project.empty", severity: "supported", title: "Empty folder" }] }), { do: "empty", folderPath: "/g/a" }],
  [
    "blocked",
    scan({ cardState: "wont-open", findings: [{ id: "a", severity: "blocking", title: "Godot 2 project" }, { id: "b", severity: "advisory", title: "Old renderer" }, { id: "c", severity: "blocking", title: "Bad autoload" }] }),
    { do: "refuse", folderPath: "/g/a", line: "Godot 2 project · Bad autoload" },
  ],
  ["blocked without a reason", scan({ cardState: "wont-open" }), { do: "refuse", folderPath: "/g/a", line: "The folder check didn't say why." }],
  ["a state of a newer program", scan({ cardState: "haunted" }), { do: "refuse", folderPath: "/g/a", line: "This version of Zembrook can't read what the folder check said. Update Zembrook, then check the folder again." }],
] as const)("%s", (_name, s, decision) => {
  expect(openDecision("/g/a", s)).toEqual(decision);
});

test.each([
  ["project_root_unavailable: gone", "Zembrook couldn’t open this project’s folder. Check that it is still where it was, then open the project again."],
  ["bind_failed: Operation not permitted (os error 1)", "Zembrook isn’t allowed to open this folder. Give it access to the folder your projects are in, then open the project again."],
  ["chat_store_busy: try later", "chat_store_busy: try later"],
])("failure %s", (text, line) => {
  expect(openFailureLine(new CommandError("bind_project_chat", text))).toBe(line);
});

test("scan answers of the wrong shape fail the check", () => {
  expect(() => readOpenScan({ cardState: "ready", godotProject: true, emptyProject: false, findings: [{ id: 1 }] })).toThrow("scan_folder_contract_invalid");
  expect(() => readOpenScan({ cardState: "ready", godotProject: "yes", emptyProject: false, findings: [] })).toThrow("scan_folder_contract_invalid");
  expect(() => readOpenScan({ cardState: "ready", godotProject: false, emptyProject: false, findings: [], projectsWithin: [{ folderPath: "" }] })).toThrow("scan_folder_contract_invalid");
});

// A host whose answers the test hands out one by one.
function host() {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const waiting: { command: string; resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
  const views: (Intake | null)[] = [];
  const events: [string, Record<string, unknown>][] = [];
  const opened: string[] = [];
  const infos: string[] = [];
  const intake = new ProjectIntake({
    invoke: (command, args = {}) => {
      calls.push({ command, args });
      if (command === "cancel_folder_check") return Promise.resolve(null);
      return new Promise((resolve, reject) => waiting.push({ command, resolve, reject }));
    },
    bind: (folder) => Promise.resolve(`local:chat-of-${folder}`),
    adopt: () => Promise.resolve("local:made"),
    info: (m) => infos.push(m),
    report: (name, metadata) => events.push([name, metadata]),
    onChange: (v) => views.push(v),
  });
  intake.setOpener((s) => opened.push(s));
  // Home is on screen, so the card has a place.
  const detach = intake.attachPlace();
  const answer = (command: string, v: unknown, refuse = false) => {
    const i = waiting.findIndex((w) => w.command === command);
    const [w] = waiting.splice(i, 1);
    if (refuse) w.reject(new CommandError(command, String(v)));
    else w.resolve(v);
  };
  return { intake, calls, views, events, opened, infos, answer, detach };
}

const flush = () => new Promise((r) => setTimeout(r, 0));
const ready = { cardState: "ready", godotProject: true, emptyProject: false, findings: [] };

test("a superseded check is cancelled in the program and its late answer opens nothing", async () => {
  const h = host();
  void h.intake.openFolderAsking("/g/first");
  void h.intake.openFolderAsking("/g/second");
  const scans = h.calls.filter((c) => c.command === "scan_folder");
  expect(scans.map((c) => c.args.folderPath)).toEqual(["/g/first", "/g/second"]);
  expect(scans[0].args.checkId).not.toBe(scans[1].args.checkId);
  expect(h.calls.find((c) => c.command === "cancel_folder_check")?.args).toEqual({ checkId: scans[0].args.checkId });
  h.answer("scan_folder", ready);
  await flush();
  expect(h.opened).toEqual([]);
  h.answer("scan_folder", ready);
  await flush();
  // A program without the additions command opens the chat here.
  expect(h.calls.at(-1)).toEqual({ command: "project_additions", args: { chatId: "chat-of-/g/second" } });
  h.answer("project_additions", "Command project_additions not found", true);
  await flush();
  expect(h.opened).toEqual(["local:chat-of-/g/second"]);
  expect(h.events).toEqual([["desktop.first_project_created", expect.objectContaining({ kind: "opened", folderSource: "chosen" })]]);
});

test("a check the program ends as cancelled closes the card silently; other failures say why and report their step", async () => {
  const h = host();
  void h.intake.openFolderAsking("/g/a");
  h.answer("scan_folder", "folder_check_cancelled", true);
  await flush();
  expect(h.views.at(-1)).toBeNull();
  expect(h.events).toEqual([]);
  void h.intake.openPath("/d/game.zip");
  h.answer("inspect_open_path", { kind: "zip", zipPath: "/d/game.zip", folderPath: "/d/game", folderExists: false, projects: ["project.godot"], error: null });
  await flush();
  expect(h.views.at(-1)).toMatchObject({ kind: "busy", line: "Unpacking game.zip…" });
  h.answer("unpack_project_zip", "project_zip_unsafe_entry: ../evil", true);
  await flush();
  expect(h.views.at(-1)).toEqual({ kind: "refused", title: "Can’t open game.zip", line: "project_zip_unsafe_entry: ../evil" });
  expect(h.events).toEqual([["desktop.project_open_failed", { step: "unpack" }]]);
});

const madeChat = (folderPath: string) => ({ id: "made", title: "Jam", folderPath, createdAt: "2026-03-02T10:00:00Z", updatedAt: "2026-03-02T10:00:00Z", appServerThreadId: null, projectIdentity: null });

test("Create project here: a folder with files gets the project in a subfolder, said once; a refusal says why in the Part's words", async () => {
  const h = host();
  void h.intake.createHere("/g/jam");
  expect(h.views.at(-1)).toMatchObject({ kind: "busy", line: "Creating project.godot…" });
  expect(h.calls.at(-1)).toEqual({ command: "create_project_chat_in_place", args: { folderPath: "/g/jam", projectName: "Jam", worldKind: null } });
  h.answer("create_project_chat_in_place", { chat: madeChat("/g/jam/Jam") });
  await flush();
  expect(h.opened).toEqual(["local:made"]);
  expect(h.infos).toEqual(["That folder already had files in it, so the project is in /g/jam/Jam."]);
  void h.intake.createHere("/g/old");
  h.answer("create_project_chat_in_place", "project_in_place_folder_already_a_project: /g/old/project.godot", true);
  await flush();
  expect(h.views.at(-1)).toEqual({ kind: "refused", title: "Can’t open old", line: "This folder already contains a Godot project." });
  expect(h.events.map(([name, m]) => [name, name === "desktop.first_project_created" ? m.folderSource : m])).toEqual([
    ["desktop.first_project_created", "in-place"],
    ["desktop.first_project_failed", { reason: "project_in_place_folder_already_a_project", detail: "This folder already contains a Godot project.", diagnostic: null }],
    ["desktop.project_open_failed", { step: "create" }],
  ]);
});

const additions = (fields: Record<string, unknown>) => ({ needsConsent: true, projectName: "Star", additions: [{ path: "addons/zembrook/", why: "The chat dock", readOnly: false }], engine: { editorTools: true, playRuntime: true, missing: false }, ...fields });
const bound = async (h: ReturnType<typeof host>, answer: unknown) => {
  void h.intake.openFolderAsking("/g/star");
  h.answer("scan_folder", ready);
  await flush();
  h.answer("project_additions", answer);
  await flush();
};
const chatId = "chat-of-/g/star";

test.each([
  ["no consent needed: the editor opens with the program", additions({ needsConsent: false }), null, [["open_project_in_editor", { chatId }]]],
  ["no editor tools, no consent needed: Godot opens it as it is", additions({ needsConsent: false, engine: { editorTools: false, playRuntime: true } }), null, [["open_in_godot", { chatId }]]],
  ["Add and open", additions({}), "add", [["open_project_in_editor", { chatId, confirmAdditions: true }]]],
  ["Open without Zembrook", additions({}), "without", [["open_in_godot", { chatId }]]],
  ["Add and open for play", additions({ engine: { editorTools: false, playRuntime: true } }), "add", [["add_zembrook_for_play", { chatId }], ["open_in_godot", { chatId }]]],
] as const)("%s", async (_name, answer, choice, expected) => {
  const h = host();
  await bound(h, answer);
  if (choice) {
    expect(h.views.at(-1)).toMatchObject({ kind: "additions", sessionId: `local:${chatId}`, name: "Star" });
    void h.intake.answerAdditions(choice);
  }
  if (choice) expect(h.events.at(-1)).toEqual(["desktop.project_additions_answered", { answer: choice === "add" ? "add_and_open" : "open_without" }]);
  for (const [command, args] of expected) {
    expect(h.calls.at(-1)).toEqual({ command, args });
    expect(h.opened).toEqual([]);
    h.answer(command, null);
    await flush();
  }
  expect(h.opened).toEqual([`local:${chatId}`]);
  expect(h.views.at(-1)).toBeNull();
  // Only an open without Zembrook leaves the chat's band offering to add it.
  expect(editorBandFor(chatId)).toEqual(choice === "without" ? { kind: "read-only" } : null);
  setEditorBand(chatId, null);
});

test("with no card on screen the question is not asked: the open fails; the program's late want of a yes asks it", async () => {
  const h = host();
  h.detach();
  h.detach();
  await bound(h, additions({}));
  expect(h.views.at(-1)).toEqual({ kind: "refused", title: "Can’t open star", line: "project_additions_card_unmounted" });
  expect(h.events.at(-1)).toEqual(["desktop.project_open_failed", { step: "open" }]);
  expect(h.calls.map((c) => c.command)).not.toContain("open_project_in_editor");

  // Home back: an open with no consent needed that the program still wants
  // a yes for gets the question, and its answer opens the project.
  const again = h.intake.attachPlace();
  await bound(h, additions({ needsConsent: false }));
  h.answer("open_project_in_editor", "project_additions_unconfirmed", true);
  await flush();
  expect(h.views.at(-1)).toMatchObject({ kind: "additions", name: "Star", play: false });
  expect(h.opened).toEqual([]);
  void h.intake.answerAdditions("add");
  expect(h.calls.at(-1)).toEqual({ command: "open_project_in_editor", args: { chatId, confirmAdditions: true } });
  h.answer("open_project_in_editor", null);
  await flush();
  expect(h.opened).toEqual([`local:${chatId}`]);
  again();
});

test("the additions question: Cancel opens nothing; a failed open says why at the open step; a wrong answer fails the step", async () => {
  const h = host();
  await bound(h, additions({}));
  void h.intake.answerAdditions("cancel");
  await flush();
  expect(h.views.at(-1)).toBeNull();
  expect(h.events.at(-1)).toEqual(["desktop.project_additions_answered", { answer: "cancel" }]);
  expect(h.opened).toEqual([]);

  await bound(h, additions({}));
  void h.intake.answerAdditions("add");
  h.answer("open_project_in_editor", "editor_host_launch_failed: no engine", true);
  await flush();
  expect(h.views.at(-1)).toEqual({ kind: "refused", title: "Can’t open Star", line: "editor_host_launch_failed: no engine" });

  await bound(h, { needsConsent: "yes" });
  expect(h.views.at(-1)).toMatchObject({ kind: "refused", title: "Can’t open star" });
  expect(JSON.stringify(h.views.at(-1))).toContain("project_additions_contract_invalid");
  expect(h.opened).toEqual([]);
  expect(h.events.filter(([name]) => name === "desktop.project_open_failed")).toEqual([
    ["desktop.project_open_failed", { step: "open" }],
    ["desktop.project_open_failed", { step: "open" }],
  ]);
});

test("a project open in the user's own Godot is asked about once: Open anyway goes on to the additions question, Cancel opens nothing", async () => {
  const h = host();
  await bound(h, additions({ openInGodot: true }));
  expect(h.views.at(-1)).toMatchObject({ kind: "godot-open", name: "Star" });
  void h.intake.openAnyway();
  await flush();
  expect(h.views.at(-1)).toMatchObject({ kind: "additions", name: "Star" });
  void h.intake.answerAdditions("without");
  expect(h.calls.at(-1)).toEqual({ command: "open_in_godot", args: { chatId } });
  h.answer("open_in_godot", null);
  await flush();
  expect(h.opened).toEqual([`local:${chatId}`]);

  await bound(h, additions({ openInGodot: true, needsConsent: false }));
  h.intake.cancel();
  await flush();
  expect(h.views.at(-1)).toBeNull();
  expect(h.opened).toEqual([`local:${chatId}`]);
  expect(h.calls.filter((c) => c.command === "open_project_in_editor")).toEqual([]);
});

const notAGame = { cardState: "not-a-game", godotProject: false, emptyProject: false, findings: [noGodot] };

test("a folder without project.godot: a Unity project is offered its import, anything else the plain card", async () => {
  const h = host();
  void h.intake.openFolderAsking("/u/Kart");
  h.answer("scan_folder", notAGame);
  await flush();
  expect(h.calls.at(-1)).toEqual({ command: "unity_project_facts", args: { folderPath: "/u/Kart", source: "folder" } });
  h.answer("unity_project_facts", { unityProject: true, unityVersion: "2022.3.10f1", pipeline: "urp" });
  await flush();
  expect(h.views.at(-1)).toEqual({ kind: "unity", folderPath: "/u/Kart", version: "2022.3.10f1" });
  for (const [answer, refuse] of [[{ unityProject: false }, false], ["Command unity_project_facts not found", true], [{ unityProject: "maybe" }, false]] as const) {
    void h.intake.openFolderAsking("/u/Notes");
    h.answer("scan_folder", notAGame);
    await flush();
    h.answer("unity_project_facts", answer, refuse);
    await flush();
    expect(h.views.at(-1)).toEqual({ kind: "no-project", folderPath: "/u/Notes" });
  }
});

test("the Unity import: cancellable under a check id; a failure keeps its half-made project for Delete; a stopped one ends silently; success opens the new project", async () => {
  const h = host();
  void h.intake.importUnity("/u/Kart");
  expect(h.views.at(-1)).toMatchObject({ kind: "busy", line: "Importing Kart…" });
  const call = h.calls.at(-1)!;
  expect(call).toMatchObject({ command: "convert_unity_project", args: { folderPath: "/u/Kart", scope: null, source: "folder" } });
  h.answer("convert_unity_project", { failed: { step: "unidot", errorKind: "godot", message: "Godot exited with code 1", projectPath: "/g/Kart" }, stopped: false });
  await flush();
  expect(h.views.at(-1)).toEqual({ kind: "unity-failed", folderPath: "/u/Kart", line: "Godot exited with code 1", projectPath: "/g/Kart" });
  void h.intake.deleteFailedImport("/g/Kart");
  expect(h.calls.at(-1)).toEqual({ command: "delete_failed_unity_import", args: { projectPath: "/g/Kart" } });
  h.answer("delete_failed_unity_import", null);
  await flush();
  expect(h.views.at(-1)).toBeNull();

  void h.intake.importUnity("/u/Kart", "hub");
  const checkId = h.calls.at(-1)!.args.checkId;
  h.intake.cancel();
  expect(h.calls.at(-1)).toEqual({ command: "cancel_folder_check", args: { checkId } });
  h.answer("convert_unity_project", { failed: { step: "unidot", errorKind: "cancelled", message: "folder_check_cancelled", projectPath: null }, stopped: true });
  await flush();
  expect(h.views.at(-1)).toBeNull();

  void h.intake.importUnity("/u/Kart");
  h.answer("convert_unity_project", { projectPath: "/g/Kart 2", facts: {}, scope: "build_scenes" });
  await flush();
  expect(h.infos).toEqual(["Imported Kart from Unity."]);
  expect(h.calls.at(-1)).toMatchObject({ command: "scan_folder", args: { folderPath: "/g/Kart 2" } });

  void h.intake.importUnity("/u/Old");
  h.answer("convert_unity_project", "Command convert_unity_project not found", true);
  await flush();
  expect(h.views.at(-1)).toEqual({ kind: "unity-failed", folderPath: "/u/Old", line: "Command convert_unity_project not found", projectPath: null });
  expect(h.opened).toEqual([]);
});

test("the empty folder's answer makes the project in place with the chosen kind; the editor's open shows the Opening wait", async () => {
  const h = host();
  void h.intake.openFolderAsking("/g/new");
  h.answer("scan_folder", { cardState: "ready", godotProject: false, emptyProject: true, findings: [] });
  await flush();
  expect(h.views.at(-1)).toEqual({ kind: "empty", folderPath: "/g/new" });
  void h.intake.createHere("/g/new", "2d");
  expect(h.calls.at(-1)).toEqual({ command: "create_project_chat_in_place", args: { folderPath: "/g/new", projectName: "New", worldKind: "2d" } });
  h.answer("create_project_chat_in_place", { chat: madeChat("/g/new") });
  await flush();
  expect(h.opened).toEqual(["local:made"]);
  expect(h.infos).toEqual([]);

  await bound(h, additions({ needsConsent: false }));
  expect(h.views.at(-1)).toMatchObject({ kind: "opening", path: "/g/star" });
  expect(h.views.at(-1)).toHaveProperty("chatId", h.calls.at(-1)?.args.chatId);
  h.answer("open_project_in_editor", null);
  await flush();
  expect(h.views.at(-1)).toBeNull();
});

test("opening a folder taken off Home's list puts it back; a refused open leaves its project off", async () => {
  window.localStorage.clear();
  hideProject("/g/star", 1);
  hideProject("/g/bad", 1);
  const h = host();
  void h.intake.openFolderAsking("/g/bad");
  h.answer("scan_folder", { ...ready, cardState: "wont-open" });
  await flush();
  expect(h.views.at(-1)).toMatchObject({ kind: "refused" });
  await bound(h, additions({ needsConsent: false }));
  expect(readHiddenProjects()).toEqual([{ folderPath: "/g/bad", hiddenAt: 1 }]);
  window.localStorage.clear();
});
