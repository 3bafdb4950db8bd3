// Project notices above a chat, the editor band, and uninstalling Zembrook
// from a project, in Chromium against the fake host.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { axe, callsOf, CHAT, chatPage, done, shot, waitCalls, withClock } from "./chatPage.mjs";
import { axeSerious, fakePage, scaled, screenshot, startHarness } from "./harness.mjs";
import { CHATS, reconcileReport, RECONCILE_CLEAN, REMOVAL_DONE, REMOVAL_PLAN, NOTHING_TO_REMOVE, signedOutStart } from "../../../tests/fakes/web-host/scenarios.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});
const open = (data) => chatPage(h, data);
const usage = async (page) => (await callsOf(page, "report_unsigned_desktop_event")).filter((e) => e.eventName === "desktop.project_removal").map((e) => e.metadata);

test("two notices fold; opened, dismissing one leaves the other unfolded", async () => {
  const p = await open({ table: { pick_folder: { value: "/home/me/moved/Star Hopper" }, reselect_chat_folder: { value: { ...CHATS[0], folderPath: "/home/me/moved/Star Hopper" } } }, state: { folderStatus: { [CHAT]: "missing" }, setAside: { [CHAT]: [{ kind: "asset_import", code: "import_interrupted", at: "2026-03-01T10:00:00Z" }] } } });
  const { page } = p;
  const region = page.getByRole("region", { name: "Project status" });
  const fold = region.getByRole("button", { name: "2 project notices" });
  await fold.waitFor({ timeout: scaled(10_000) });
  assert.equal(await region.getByText("Star Hopper folder missing").count(), 0);
  await fold.click();
  await region.getByText("Star Hopper folder missing").waitFor({ timeout: scaled(10_000) });
  await region.getByText("An asset import didn't finish").waitFor({ timeout: scaled(10_000) });
  assert.deepEqual(await axe(page), []);
  await shot(page, "project-notices");

  // Locate folder… picks a folder, then points the chat at it.
  await region.getByRole("button", { name: "Locate folder…" }).click();
  await waitCalls(page, "reselect_chat_folder", 1);
  assert.deepEqual(await callsOf(page, "pick_folder"), [{ title: "Locate this project's folder", defaultPath: "/home/me/games", canCreateDirectories: false }]);
  assert.deepEqual(await callsOf(page, "reselect_chat_folder"), [{ chatId: CHAT, folderPath: "/home/me/moved/Star Hopper" }]);

  await region.getByRole("button", { name: "Dismiss" }).first().click();
  await region.getByText("Star Hopper folder missing").waitFor({ state: "detached", timeout: scaled(10_000) });
  await region.getByText("An asset import didn't finish").waitFor({ timeout: scaled(10_000) });
  assert.equal(await region.getByRole("button", { name: /project notice/ }).count(), 0);

  // Fix with Zembrook sends the import request into the chat.
  await region.getByRole("button", { name: "Fix with Zembrook" }).click();
  await waitCalls(page, "send_director_message", 1);
  assert.equal((await callsOf(page, "send_director_message"))[0].message, "An asset import didn't finish and was set aside. Import it again.");
  await done(p);
});

test("files changed outside: Keep my changes drops the record and the chat is reconciled again", async () => {
  const conflict = reconcileReport([{ kind: "stage_identity_mismatch", path: ".zembrook/stage-capabilities/manifest.json", detail: "d" }]);
  const p = await open({ load: { reconcile_project: [{ value: conflict }, { value: RECONCILE_CLEAN }], reconcile_keep_changes: [{ refuse: "reconcile_keep_turn_running: Zembrook is working in this chat. Try again when the turn ends." }, { value: RECONCILE_CLEAN }] } });
  const { page } = p;
  const region = page.getByRole("region", { name: "Project status" });
  await region.getByText("Star Hopper: files changed outside Zembrook").waitFor({ timeout: scaled(10_000) });
  await region.getByText(".zembrook/stage-capabilities/manifest.json: names a different project than this chat").waitFor({ timeout: scaled(10_000) });

  // A refusal is said with the action's label; the notice stays.
  await region.getByRole("button", { name: "Keep my changes" }).click();
  await page.getByText("Keep my changes didn’t work").waitFor({ timeout: scaled(10_000) });
  await region.getByRole("button", { name: "Keep my changes" }).click();
  await region.waitFor({ state: "detached", timeout: scaled(10_000) });
  assert.deepEqual(await callsOf(page, "reconcile_keep_changes"), [{ chatId: CHAT }, { chatId: CHAT }]);
  assert.equal((await callsOf(page, "reconcile_project")).length, 2);
  await done(p);
});

test("a crashed editor shows its band; a missing log is said", async () => {
  const p = await open({ load: { open_editor_log: { refuse: "editor_log_missing: the editor wrote no log" } } });
  const { page } = p;
  await withClock(page, () => page.evaluate((id) => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:editor_host_closed", { chatId: id, exitCode: 3221225477, terminatedByApp: false, turnRunning: false, windowVisible: true }), CHAT));
  const band = page.getByRole("alert").filter({ hasText: "Godot exited with 0xC0000005 (access violation)." });
  await band.waitFor({ timeout: scaled(10_000) });
  await band.getByRole("button", { name: "Open editor log" }).click();
  await page.getByText("Open editor log didn’t work").waitFor({ timeout: scaled(10_000) });
  assert.deepEqual(await callsOf(page, "open_editor_log"), [{}]);
  await band.getByRole("button", { name: "Dismiss" }).click();
  await band.waitFor({ state: "detached", timeout: scaled(10_000) });
  await done(p);
});

test("the project bar's uninstall says when Zembrook added nothing", async () => {
  const p = await open({ load: { project_removal_plan: { value: NOTHING_TO_REMOVE } } });
  const { page } = p;
  await withClock(page, async () => {
    await page.getByRole("button", { name: "Project actions for Star Hopper" }).click();
    await page.getByRole("menuitem", { name: "Uninstall Zembrook from project…" }).click();
    await page.getByText("Zembrook has added nothing to star-hopper.").waitFor({ timeout: scaled(10_000) });
  });
  assert.deepEqual(await callsOf(page, "project_removal_plan"), [{ chatId: CHAT }]);
  await done(p);
});

test("uninstall from Home: refused while the editor is open, the project stays; then removed and kept in the list; then removed and taken off the list, its chats kept", async () => {
  const CAVE = "chat_00000000-0000-4000-8000-000000000002";
  const p = await fakePage(
    h,
    signedOutStart({
      project_removal_plan: { value: { ...REMOVAL_PLAN, projectName: "Cave Diver" } },
      remove_zembrook_from_project: [{ refuse: "project_removal_editor_open" }, { value: REMOVAL_DONE }, { value: REMOVAL_DONE }],
    }),
  );
  const { page } = p;
  const uninstall = async () => {
    await page.getByRole("button", { name: "Project actions for Cave Diver" }).click();
    await page.getByRole("menuitem", { name: "Uninstall Zembrook from project…" }).click();
    return page.getByRole("dialog", { name: "Uninstall Zembrook from Cave Diver?" });
  };
  let dialog = await uninstall();
  await dialog.getByText("This deletes 4 files and folders Zembrook added, puts one project setting back and takes Zembrook's entries out of project.godot. Details lists every file and setting.").waitFor();
  await dialog.getByText("Details", { exact: true }).click();
  await dialog.getByText("application/run/main_scene").waitFor();
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "uninstall-question");
  await dialog.getByRole("button", { name: "Uninstall" }).click();
  await dialog.waitFor({ state: "detached" });
  await page.getByText("Can't uninstall Zembrook from Cave Diver").waitFor();
  await page.getByText("Close the editor first: Zembrook's plugin is loaded in it. Then uninstall Zembrook from the project.").waitFor();
  await page.getByRole("button", { name: "Project actions for Cave Diver" }).waitFor();

  dialog = await uninstall();
  await dialog.getByRole("button", { name: "Uninstall" }).click();
  const outcome = page.getByRole("dialog", { name: "Zembrook uninstalled from Cave Diver" });
  await outcome.getByText("The project folder is as you brought it. Keep it on the Projects list? Opening it again asks before Zembrook adds anything.").waitFor();
  await outcome.getByRole("button", { name: "Keep in list" }).click();
  await page.getByText("Uninstalled Zembrook from Cave Diver.").waitFor();
  assert.deepEqual(await p.calls("remove_zembrook_from_project"), [
    { chatId: CAVE, keepWhatIsUsed: false },
    { chatId: CAVE, keepWhatIsUsed: false },
  ]);
  assert.deepEqual(await p.calls("delete_chats"), []);
  assert.deepEqual(await usage(page), [{ step: "planned" }, { step: "failed", code: "project_removal_editor_open" }, { step: "planned" }, { step: "done" }]);

  // The menu's own rows, in order.
  await page.getByRole("button", { name: "Project actions for Cave Diver" }).click();
  // The code editor's row takes its name once the program says which it is.
  await page.getByRole("menu").getByRole("menuitem", { name: "Open in VS Code" }).waitFor();
  assert.deepEqual(
    (await page.getByRole("menu").getByRole("menuitem").allInnerTexts()).map((t) => t.replace(/\s+/g, " ")),
    ["Open", "Open as chat", "New chat", "Open without Zembrook", "Show in file manager", "Open in VS Code", "Open in Terminal", "Rename…", "Uninstall Zembrook from project…", "Remove from list", "Delete project…"],
  );
  await page.keyboard.press("Escape");
  await page.getByRole("menu").waitFor({ state: "detached" });

  // Removed again, then taken off the list: the row goes, no chat is deleted.
  dialog = await uninstall();
  await dialog.getByRole("button", { name: "Uninstall" }).click();
  await outcome.getByRole("button", { name: "Remove from list" }).click();
  await outcome.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Project actions for Cave Diver" }).waitFor({ state: "detached" });
  assert.deepEqual(await p.calls("delete_chats"), []);

  // Home's own Remove from list, on another row, is kept across a reload.
  // (From the keyboard: the toasts so far sit over this row's menu.)
  await page.getByRole("button", { name: "Project actions for Tiny Farm" }).focus();
  await page.keyboard.press("Enter");
  await page.getByRole("menuitem", { name: "Remove from list" }).focus();
  await page.keyboard.press("Enter");
  await page.getByText("Took Tiny Farm off the list. Its chats and folder stay: open the folder again to bring it back.").waitFor();
  await page.getByRole("button", { name: "Project actions for Tiny Farm" }).waitFor({ state: "detached" });
  assert.deepEqual(await p.calls("delete_chats"), []);
  await page.reload();
  await page.getByRole("button", { name: "Project actions for Moon Rally" }).waitFor();
  for (const name of ["Cave Diver", "Tiny Farm"]) assert.equal(await page.getByRole("button", { name: `Project actions for ${name}` }).count(), 0);
  await done(p);
});
