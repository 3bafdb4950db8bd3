// A new project's first message, the open menu with Godot's recent
// projects, an empty folder's question and the Unity import, in Chromium
// against the fake web host.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { axeSerious, done, fakePage, screenshot, startHarness } from "./harness.mjs";
import { firstOpenThread, GODOT_RECENT, SCAN_READY, signedOutStart, UNITY_FACTS, UNITY_HUB } from "../../../tests/fakes/web-host/scenarios.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const CAVE = { id: "chat_00000000-0000-4000-8000-0000000000ab", title: "A tiny cave game", folderPath: "/home/me/games/A tiny cave game", folderFilesystemIdentity: "fs", createdAt: "2026-03-02T10:00:00Z", updatedAt: "2026-03-02T10:00:00Z", appServerThreadId: null, projectIdentity: null };
const IDEA = "A tiny cave game, with bats";

const createCave = (thread) =>
  signedOutStart({
    default_project_parent_folder: { value: "/home/me/games" },
    create_project_chat: { pending: true },
    write_first_open_thread: { value: null },
    read_first_open_thread: { value: thread },
    mark_first_open_thread_flushed: { value: null },
    mint_director_operation_id: { value: "00000000-0000-4000-8000-000000000001" },
    send_director_message: { pending: true },
  });

async function createFromIdea(p) {
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.getByRole("textbox", { name: "New project", exact: true }).fill(IDEA);
  await page.getByRole("button", { name: "Start" }).click();
  const dialog = page.getByRole("dialog", { name: "New project" });
  await dialog.getByText("Creates /home/me/games/A tiny cave game").waitFor();
  await dialog.getByRole("button", { name: "Create" }).click();
  return dialog;
}

test("an idea becomes a project under the Creating wait, and its first message is read back, marked sent and sent once", async () => {
  const p = await fakePage(h, createCave(firstOpenThread(`local:${CAVE.id}`, IDEA)));
  const { page } = p;
  const dialog = await createFromIdea(p);
  const wait = page.getByRole("alertdialog", { name: "Creating project" });
  await wait.getByText("This takes a moment.").waitFor();
  await wait.getByText("Creating…").waitFor();
  await wait.getByText(/0:0\d/).waitFor();
  // Escape does not end the wait.
  await page.keyboard.press("Escape");
  assert.equal(await wait.isVisible(), true);
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "new-project-creating");
  await page.evaluate((c) => {
    const host = window.__ZEMBROOK_FAKE_HOST__;
    host.load({ app_snapshot: { value: { schemaVersion: 1, version: "3.7.8", authenticated: true, chats: [c], activeChat: null, hostMode: "app-window", hostChatId: null, chatHost: null } } });
    host.release("create_project_chat", { value: { chat: c } });
  }, CAVE);
  await dialog.waitFor({ state: "detached" });
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("send_director_message").length === 1);
  const [thread] = await p.calls("write_first_open_thread");
  assert.deepEqual(thread.thread.lines, [
    { speaker: "You", text: IDEA },
    { speaker: "Zembrook", text: "Your project is ready." },
  ]);
  assert.equal(thread.thread.flushed, false);
  assert.deepEqual(await p.calls("read_first_open_thread"), [{ sessionId: `local:${CAVE.id}` }]);
  assert.deepEqual(await p.calls("mark_first_open_thread_flushed"), [{ sessionId: `local:${CAVE.id}` }]);
  const order = await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.calls.map((c) => c.cmd).filter((c) => ["mark_first_open_thread_flushed", "send_director_message"].includes(c)));
  assert.deepEqual(order, ["mark_first_open_thread_flushed", "send_director_message"]);
  assert.ok(JSON.stringify(await p.calls("send_director_message")).includes(IDEA));
  await done(p);
});

test("a first message the program no longer keeps is told, and nothing is sent", async () => {
  const p = await fakePage(h, createCave(null));
  const { page } = p;
  await createFromIdea(p);
  await page.evaluate((c) => {
    const host = window.__ZEMBROOK_FAKE_HOST__;
    host.load({ app_snapshot: { value: { schemaVersion: 1, version: "3.7.8", authenticated: true, chats: [c], activeChat: null, hostMode: "app-window", hostChatId: null, chatHost: null } } });
    host.release("create_project_chat", { value: { chat: c } });
  }, CAVE);
  await page.getByText("Your first message wasn't kept, so nothing was sent. Type it again.").waitFor();
  assert.deepEqual(await p.calls("mark_first_open_thread_flushed"), []);
  assert.deepEqual(await p.calls("send_director_message"), []);
  await done(p);
});

test("the open menu lists Godot's recent projects (eight, the rest under More); Home lists six; picking one opens that folder", async () => {
  const p = await fakePage(
    h,
    signedOutStart({
      godot_recent_projects: { value: GODOT_RECENT },
      scan_folder: { fn: (args, host) => (args.checkId ? { pending: true } : { value: host.scanReady }) },
      cancel_folder_check: { value: null },
    }),
  );
  const { page } = p;
  await page.evaluate((scan) => (window.__ZEMBROOK_FAKE_HOST__.scanReady = scan), SCAN_READY);
  const onComputer = page.getByRole("region", { name: "Godot projects on this computer" });
  await onComputer.getByRole("button").first().waitFor();
  assert.equal(await onComputer.getByRole("button").count(), 6);
  await onComputer.getByRole("img", { name: "Favorite" }).waitFor();
  await page.getByRole("button", { name: "Import or open recent" }).click();
  const menu = page.getByRole("menu");
  await menu.getByText("Recent Godot projects").waitFor();
  const items = await menu.getByRole("menuitem").allTextContents();
  assert.deepEqual(items.slice(0, 2), ["Import…A project.godot or a .zip", "Import from Unity…A Unity project, into a new Godot project"]);
  // Eight rows, the second named by its folder, then More.
  assert.equal(items.length, 2 + 8 + 1);
  assert.ok(items[3].startsWith("project-2"));
  assert.ok(items[3].includes("…/godot/project-2"));
  assert.equal(items.at(-1), "More");
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "open-menu-recent");
  await menu.getByRole("menuitem", { name: /Project 3/ }).click();
  await page.getByRole("status", { name: "Checking project-3…" }).waitFor();
  assert.equal((await p.calls("scan_folder")).filter((a) => a.checkId).at(-1).folderPath, "/home/me/godot/project-3");
  await done(p);
});

test("without Godot's list the menu says so and Home shows no list", async () => {
  const p = await fakePage(h, signedOutStart({ godot_recent_projects: { refuse: "godot_projects_unreadable: projects.cfg" } }));
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.getByRole("button", { name: "Import or open recent" }).click();
  await page.getByRole("menu").getByText("Couldn’t read Godot’s project list (projects.cfg). Use Open project… instead.").waitFor();
  assert.equal(await page.getByRole("region", { name: "Godot projects on this computer" }).count(), 0);
  await done(p);
});

test("an empty folder asks 2D or 3D and is made a project in place", async () => {
  const chat = { ...CAVE, id: "chat_00000000-0000-4000-8000-0000000000ac", title: "Jam", folderPath: "/home/me/Jam" };
  const p = await fakePage(
    h,
    signedOutStart({
      pick_folder: { value: "/home/me/Jam" },
      scan_folder: { fn: (args, host) => ({ value: args.checkId ? host.emptyScan : host.scanReady }) },
      create_project_chat_in_place: { value: { chat } },
    }),
  );
  const { page } = p;
  await page.evaluate((scan) => {
    window.__ZEMBROOK_FAKE_HOST__.scanReady = scan;
    window.__ZEMBROOK_FAKE_HOST__.emptyScan = { ...scan, emptyProject: true, godotProject: false, worldKind: null, findings: [{ id: "project.empty", category: "project", severity: "supported", title: "Empty folder", detail: "" }] };
  }, SCAN_READY);
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.keyboard.press("Control+o");
  const card = page.getByRole("region", { name: "Jam is empty" });
  await card.getByText("Leave it unset and Zembrook recommends one in the plan.").waitFor();
  await card.getByRole("radio", { name: "3D" }).click();
  await card.getByText("3D models and any camera, Node3D scenes.").waitFor();
  assert.deepEqual(await axeSerious(page), []);
  await page.evaluate((c) => window.__ZEMBROOK_FAKE_HOST__.load({ app_snapshot: { value: { schemaVersion: 1, version: "3.7.8", authenticated: true, chats: [c], activeChat: null, hostMode: "app-window", hostChatId: null, chatHost: null } } }), chat);
  await card.getByRole("button", { name: "Create project here" }).click();
  await page.getByRole("button", { name: "Home" }).waitFor();
  assert.deepEqual(await p.calls("create_project_chat_in_place"), [{ folderPath: "/home/me/Jam", projectName: "Jam", worldKind: "3d" }]);
  assert.deepEqual(await p.calls("bind_project_chat"), []);
  await done(p);
});

test("a Unity folder is offered its import; the import's failure keeps the card; the Hub dialog checks a project before importing", async () => {
  const noGodot = { ...SCAN_READY, godotProject: false, cardState: "not-a-game", capability: "blocked", findings: [{ id: "project.no_project_godot", category: "project", severity: "blocking", title: "Not a Godot project", detail: "" }] };
  const p = await fakePage(
    h,
    signedOutStart({
      pick_folder: { value: "/home/me/Unity/Kart" },
      scan_folder: { fn: (args, host) => ({ value: args.checkId ? host.noGodot : host.scanReady }) },
      unity_project_facts: { fn: (args, host) => ({ value: args.folderPath.endsWith("Kart") ? host.facts : { unityProject: false } }) },
      unity_hub_projects: { value: UNITY_HUB },
    }),
  );
  const { page } = p;
  await page.evaluate(([ready, none, facts]) => Object.assign(window.__ZEMBROOK_FAKE_HOST__, { scanReady: ready, noGodot: none, facts }), [SCAN_READY, noGodot, UNITY_FACTS]);
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.keyboard.press("Control+o");
  const card = page.getByRole("region", { name: "This is a Unity project (Unity 2022.3.10f1)" });
  await card.getByText("Import from Unity makes a new Godot project from it and leaves the Unity project as it is. Create project here puts a Godot project inside the Unity folder.").waitFor();
  assert.deepEqual(await p.calls("unity_project_facts"), [{ folderPath: "/home/me/Unity/Kart", source: "folder" }]);
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "open-unity-project");
  // The program here has no import: the step fails on its card.
  await card.getByRole("button", { name: "Import from Unity…" }).click();
  const failed = page.getByRole("alert", { name: "Couldn’t import Kart" });
  await failed.getByText("Command convert_unity_project not found").waitFor();
  assert.equal(await failed.getByRole("button", { name: "Delete" }).count(), 0);
  const [convert] = await p.calls("convert_unity_project");
  assert.equal(convert.folderPath, "/home/me/Unity/Kart");
  assert.equal(convert.source, "folder");
  assert.match(convert.checkId, /^open-/);
  await failed.getByRole("button", { name: "Dismiss" }).click();

  await page.getByRole("button", { name: "Import or open recent" }).click();
  await page.getByRole("menuitem", { name: /Import from Unity/ }).click();
  const dialog = page.getByRole("dialog", { name: "Import from Unity" });
  await dialog.getByRole("button", { name: /Notes \(Unity 2021\.1\.0f1\)/ }).click();
  await dialog.getByRole("alert").getByText("Notes has no ProjectSettings/ProjectVersion.txt and Assets folder.").waitFor();
  await dialog.getByRole("alert").getByText("Not a Unity project").waitFor();
  await dialog.getByRole("button", { name: /Kart \(Unity 2022\.3\.10f1\)/ }).click();
  await dialog.waitFor({ state: "detached" });
  await page.getByRole("alert", { name: "Couldn’t import Kart" }).waitFor();
  assert.deepEqual((await p.calls("unity_project_facts")).slice(1), [
    { folderPath: "/home/me/Notes", source: "hub" },
    { folderPath: "/home/me/Unity/Kart", source: "hub" },
  ]);
  assert.equal((await p.calls("convert_unity_project")).at(-1).source, "hub");
  await done(p);
});
