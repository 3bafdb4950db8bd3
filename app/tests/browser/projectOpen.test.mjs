// Opening an existing project from Home in Chromium against the fake web
// host: the folder check runs under the attempt's check id, Cancel stops it
// in the program, and a cancelled check opens nothing even when it answers.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { axeSerious, done, fakePage, screenshot, startHarness } from "./harness.mjs";
import { CHATS, SCAN_READY, signedOutStart } from "../../../tests/fakes/web-host/scenarios.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const FOLDER = "/home/me/games/Star Hopper";

test("Checking with Cancel: the check is cancelled in the program, its late answer opens nothing; the next attempt opens the chat", async () => {
  const p = await fakePage(
    h,
    signedOutStart({
      pick_folder: { value: FOLDER },
      // Home's own status checks carry no check id and answer at once; the
      // first check of an open attempt waits until the test releases it.
      scan_folder: {
        fn: (args, host) => (args.checkId && host.callsOf("scan_folder").filter((a) => a.checkId).length === 1 ? { pending: true } : { value: host.scanReady }),
      },
      cancel_folder_check: { value: null },
      bind_project_chat: { value: { chat: CHATS[0] } },
    }),
  );
  const { page } = p;
  await page.evaluate((scan) => (window.__ZEMBROOK_FAKE_HOST__.scanReady = scan), SCAN_READY);
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.keyboard.press("Control+o");
  const card = page.getByRole("status", { name: "Checking Star Hopper…" });
  await card.waitFor();
  await card.getByText(FOLDER).waitFor();
  const [first] = (await p.calls("scan_folder")).filter((a) => a.checkId);
  assert.equal(first.folderPath, FOLDER);
  assert.match(first.checkId, /^open-/);
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "open-checking");
  // While Star Hopper opens, the other projects and the open controls are
  // dimmed and a press says why; Star Hopper itself stays live.
  const cave = page.getByRole("region", { name: "Other projects" }).getByRole("button", { name: /^Cave Diver/ });
  assert.equal(await cave.getAttribute("aria-disabled"), "true");
  assert.equal(await cave.getAttribute("title"), "Another project is opening.");
  assert.equal(await page.getByRole("button", { name: "Open project…", exact: true }).getAttribute("aria-disabled"), "true");
  assert.equal(await page.locator(".zb-continue").locator("xpath=..").getAttribute("aria-disabled"), null);
  // (Playwright holds back from aria-disabled controls; a person does not.)
  await cave.click({ force: true });
  await page.getByRole("region", { name: "Notifications" }).getByText("Another project is opening.").waitFor();
  await page.getByRole("button", { name: "Open project…", exact: true }).click({ force: true });
  assert.equal((await p.calls("pick_folder")).length, 1);
  assert.ok(await page.getByRole("heading", { name: "Other projects" }).isVisible());
  assert.equal(await page.getByRole("region", { name: "Chat: Cave Diver" }).count(), 0);

  await card.getByRole("button", { name: "Cancel" }).click();
  await card.waitFor({ state: "detached" });
  assert.deepEqual(await p.calls("cancel_folder_check"), [{ checkId: first.checkId }]);
  // The program answers the cancelled check after all: nothing is bound.
  assert.equal(await page.evaluate((scan) => window.__ZEMBROOK_FAKE_HOST__.release("scan_folder", { value: scan }), SCAN_READY), true);
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  assert.deepEqual(await p.calls("bind_project_chat"), []);
  assert.equal(await page.getByRole("alert").count(), 0);

  await page.keyboard.press("Control+o");
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("bind_project_chat").length === 1);
  const checks = (await p.calls("scan_folder")).filter((a) => a.checkId);
  assert.equal(checks.length, 2);
  assert.notEqual(checks[1].checkId, first.checkId);
  assert.deepEqual(await p.calls("bind_project_chat"), [{ title: "Star Hopper", folderPath: FOLDER }]);
  await page.getByRole("button", { name: "Home" }).waitFor();
  const events = (await p.calls("report_unsigned_desktop_event")).map((e) => e.eventName);
  assert.deepEqual(events.filter((e) => e.startsWith("desktop.project_open") || e.startsWith("desktop.first_project")), ["desktop.first_project_created"]);
  await done(p);
});

test("a folder with projects below it lists them; a folder without project.godot says so and cannot be made a project here yet; a refused check reports its step", async () => {
  const within = { ...SCAN_READY, godotProject: false, cardState: "not-a-game", capability: "blocked", findings: [{ id: "project.no_project_godot", category: "project", severity: "blocking", title: "Not a Godot project", detail: "" }] };
  const p = await fakePage(
    h,
    signedOutStart({
      pick_folder: [{ value: "/home/me/Downloads" }, { value: "/home/me/Documents" }, { value: "/home/me/locked" }],
      scan_folder: {
        fn: (args, host) =>
          !args.checkId
            ? { value: host.scans.ready }
            : args.folderPath.endsWith("Downloads")
              ? { value: host.scans.two }
              : args.folderPath.endsWith("Documents")
                ? { value: host.scans.none }
                : { refuse: "selected_folder_unavailable: Permission denied (os error 13)" },
      },
    }),
  );
  const { page } = p;
  await page.evaluate(
    (scans) => (window.__ZEMBROOK_FAKE_HOST__.scans = scans),
    {
      ready: SCAN_READY,
      none: within,
      two: { ...within, projectsWithin: [{ folderPath: "/home/me/Downloads/jam/game", relativePath: "jam/game", name: "Jam Game" }, { folderPath: "/home/me/Downloads/old", relativePath: "old", name: null }] },
    },
  );
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.keyboard.press("Control+o");
  const found = page.getByRole("region", { name: "2 Godot projects found in Downloads" });
  await found.getByText("Choose one to open.").waitFor();
  assert.deepEqual(await found.getByRole("button").allTextContents(), ["Jam Game", "old", "Choose another folder…", "Dismiss"]);
  await screenshot(page, "open-projects-within");
  await found.getByRole("button", { name: "Choose another folder…" }).click();
  const none = page.getByRole("alert", { name: "No Godot project in Documents" });
  await none.getByText("No project.godot in this folder or 3 levels below it.").waitFor();
  assert.deepEqual(await axeSerious(page), []);
  // The program does not make projects in place yet: the card says so.
  await none.getByRole("button", { name: "Create project here" }).click();
  const notMade = page.getByRole("alert", { name: "Can’t open Documents" });
  await notMade.getByText("Zembrook couldn’t create the project. Try again.").waitFor();
  assert.deepEqual(await p.calls("create_project_chat_in_place"), [{ folderPath: "/home/me/Documents", projectName: "Documents", worldKind: null }]);
  await notMade.getByRole("button", { name: "Choose another folder…" }).click();
  const refused = page.getByRole("alert", { name: "Can’t open locked" });
  await refused.getByText("selected_folder_unavailable: Permission denied (os error 13)").waitFor();
  const events = (await p.calls("report_unsigned_desktop_event")).filter((e) => e.eventName === "desktop.project_open_failed");
  assert.deepEqual(events, [
    { eventName: "desktop.project_open_failed", metadata: { step: "scan" } },
    { eventName: "desktop.project_open_failed", metadata: { step: "create" } },
    { eventName: "desktop.project_open_failed", metadata: { step: "scan" } },
  ]);
  assert.deepEqual(await p.calls("bind_project_chat"), []);
  await refused.getByRole("button", { name: "Dismiss" }).click();
  await refused.waitFor({ state: "detached" });
  await done(p);
});

test("a zip whose folder is already there asks before opening that folder, and the folder picker starts where the last pick was made, after a reload too", async () => {
  const zipPath = "/home/me/Downloads/Star Hopper.zip";
  const folderPath = "/home/me/Downloads/Star Hopper";
  const p = await fakePage(
    h,
    signedOutStart({
      pick_file: { value: zipPath },
      pick_folder: { value: null },
      inspect_open_path: { value: { kind: "zip", zipPath, folderPath, folderExists: true, projects: ["project.godot"], error: null } },
      bind_project_chat: { value: { chat: CHATS[0] } },
    }),
    { clock: true },
  );
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.keyboard.press("Control+o");
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("pick_folder").length === 1);
  assert.equal((await p.calls("pick_folder"))[0].defaultPath, null);

  await page.keyboard.press("Control+i");
  const ask = page.getByRole("region", { name: "Open the existing Star Hopper folder?" });
  await ask.getByText(`Star Hopper.zip would unpack into ${folderPath}, and a folder is already there. Zembrook won’t unpack over it.`).waitFor();
  assert.deepEqual(await ask.getByRole("button").allTextContents(), ["Open folder", "Dismiss"]);
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "open-zip-folder-exists");
  await ask.getByRole("button", { name: "Dismiss" }).click();
  await ask.waitFor({ state: "detached" });
  assert.deepEqual(await p.calls("unpack_project_zip"), []);
  assert.deepEqual((await p.calls("scan_folder")).filter((a) => a.checkId), []);

  await page.keyboard.press("Control+o");
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("pick_folder").length === 2);
  assert.deepEqual((await p.calls("pick_folder"))[1], { title: "Choose a folder", defaultPath: "/home/me/Downloads", canCreateDirectories: false });

  await page.reload();
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.keyboard.press("Control+o");
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("pick_folder").length === 1);
  assert.equal((await p.calls("pick_folder"))[0].defaultPath, "/home/me/Downloads");

  await page.keyboard.press("Control+i");
  await ask.getByRole("button", { name: "Open folder" }).click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("bind_project_chat").length === 1);
  assert.deepEqual(await p.calls("unpack_project_zip"), []);
  assert.deepEqual((await p.calls("scan_folder")).filter((a) => a.checkId).map((a) => a.folderPath), [folderPath]);
  assert.deepEqual(await p.calls("bind_project_chat"), [{ title: "Star Hopper", folderPath }]);
  await done(p);
});

test("a project not made here asks before the program's additions: Cancel opens nothing, Add and open opens the editor confirming them", async () => {
  const p = await fakePage(
    h,
    signedOutStart({
      pick_folder: { value: FOLDER },
      bind_project_chat: { value: { chat: CHATS[0] } },
      project_additions: {
        value: {
          needsConsent: true,
          projectName: "Star Hopper",
          additions: [
            { path: "addons/zembrook/", why: "The chat dock and editor tools.", readOnly: false },
            { path: "project.godot", why: "Turns the plugin on.", readOnly: true },
          ],
          engine: { path: "/usr/bin/godot", version: "4.3.stable", series: "4.3", dotnet: false, editorTools: true, playRuntime: true, missing: false },
          folderPath: FOLDER,
          openInGodot: false,
        },
      },
      open_project_in_editor: { value: { pid: 4242 } },
    }),
    { clock: true },
  );
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.keyboard.press("Control+o");
  const ask = page.getByRole("region", { name: "Add Zembrook to Star Hopper?" });
  await ask.getByText("This project wasn’t made with Zembrook. Adding it installs Zembrook’s editor plugin for the chat dock and its editor tools.").waitFor();
  assert.deepEqual(await ask.getByRole("listitem").allTextContents(), ["addons/zembrook/ The chat dock and editor tools.", "project.godot Turns the plugin on."]);
  await ask.getByText("Project.godot is read-only; Zembrook will make it writable.").waitFor();
  await ask.getByText("To take it out later, use Uninstall Zembrook from project… in the project’s menu. It deletes what is listed here and takes Zembrook’s lines out of project.godot.").waitFor();
  assert.deepEqual(await ask.getByRole("button").allTextContents(), ["Add and open", "Open without Zembrook", "Cancel"]);
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "open-additions");
  const chatId = CHATS[0].id;
  assert.deepEqual(await p.calls("project_additions"), [{ chatId }]);

  await ask.getByRole("button", { name: "Cancel" }).click();
  await ask.waitFor({ state: "detached" });
  assert.deepEqual(await p.calls("open_project_in_editor"), []);
  await page.getByRole("heading", { name: "Other projects" }).waitFor();

  await page.keyboard.press("Control+o");
  await ask.getByRole("button", { name: "Add and open" }).click();
  await page.getByRole("button", { name: "Home" }).waitFor();
  assert.deepEqual(await p.calls("open_project_in_editor"), [{ chatId, confirmAdditions: true }]);
  assert.deepEqual(await p.calls("open_in_godot"), []);
  await done(p);
});

test("a project open in the user's own Godot asks first; Open anyway opens the editor", async () => {
  const p = await fakePage(
    h,
    signedOutStart({
      pick_folder: { value: FOLDER },
      bind_project_chat: { value: { chat: CHATS[0] } },
      project_additions: { value: { needsConsent: false, projectName: "Star Hopper", additions: [], engine: null, folderPath: FOLDER, openInGodot: true } },
      open_project_in_editor: { value: { pid: 4242 } },
    }),
    { clock: true },
  );
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.keyboard.press("Control+o");
  const ask = page.getByRole("region", { name: "‘Star Hopper’ is open in Godot" });
  await ask.getByText("Close it there first, or open it here anyway. Two editors on one project overwrite each other’s saves.").waitFor();
  assert.deepEqual(await p.calls("open_project_in_editor"), []);
  await ask.getByRole("button", { name: "Open anyway" }).click();
  await page.getByRole("button", { name: "Home" }).waitFor();
  assert.deepEqual(await p.calls("open_project_in_editor"), [{ chatId: CHATS[0].id }]);
  await done(p);
});

test("the opening wait moves on to the asset import when the editor says so for this chat", async () => {
  const p = await fakePage(
    h,
    signedOutStart({
      pick_folder: { value: FOLDER },
      bind_project_chat: { value: { chat: CHATS[0] } },
      project_additions: { value: { needsConsent: false, projectName: "Star Hopper", additions: [], engine: null, folderPath: FOLDER, openInGodot: false } },
      open_project_in_editor: { pending: true },
    }),
  );
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.keyboard.press("Control+o");
  const wait = page.getByRole("alertdialog", { name: "Opening project" });
  await wait.waitFor();
  const emit = (payload) => page.evaluate((x) => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:editor_host_opening", x), payload);
  await emit({ chatId: CHATS[1].id, phase: "importing", elapsedMs: 500 });
  await emit({ chatId: CHATS[0].id, phase: "bogus", elapsedMs: 600 });
  await emit({ chatId: CHATS[0].id, phase: "starting", elapsedMs: 700 });
  assert.equal(await wait.count(), 1);
  await emit({ chatId: CHATS[0].id, phase: "importing", elapsedMs: 900 });
  const importing = page.getByRole("alertdialog", { name: "Importing assets" });
  await importing.getByText("Godot is importing this project's assets. New assets can take a few minutes the first time; after that it is quick.").waitFor();
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.release("open_project_in_editor", { value: { pid: 4242 } }));
  await importing.waitFor({ state: "detached" });
  await done(p);
});
