// The settings dialog's sections in Chromium against the fake web host.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { axeSerious, done, fakePage, screenshot, startHarness } from "./harness.mjs";
import { signedOutStart } from "../../../tests/fakes/web-host/scenarios.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

async function openSettings(p, section) {
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.keyboard.press("Control+,");
  await page.getByRole("dialog", { name: "Settings" }).waitFor();
  if (section) await page.getByRole("navigation", { name: "Settings" }).getByRole("button", { name: section, exact: true }).click();
}

const events = (p) => p.calls("report_unsigned_desktop_event").then((c) => c.map((a) => a.eventName));

test("General: a refused editor view goes back with its line; the folder changes and restores; stored switches keep", async () => {
  const p = await fakePage(h, signedOutStart({ set_editor_view: [{ refuse: "editor_view_invalid: x" }, { value: false }], pick_folder: { value: "/home/me/Projects" } }));
  const { page } = p;
  await openSettings(p);
  const view = page.getByRole("radiogroup", { name: "Editor view" });
  await view.getByRole("radio", { name: "Standard", checked: true }).waitFor();
  // The reads started together when the dialog opened.
  const first = await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.calls.map((c) => c.cmd));
  for (const c of ["editor_view_setting", "new_games_folder_setting", "chat_sounds_setting", "close_during_turn_setting", "usage_data_setting", "last_own_ai", "developer_settings"])
    assert.ok(first.includes(c), c);
  await view.getByRole("radio", { name: "Full" }).click();
  await page.getByText("The editor view couldn't be kept. Try again.").waitFor();
  assert.equal(await view.getByRole("radio", { name: "Standard" }).getAttribute("aria-checked"), "true");
  await view.getByRole("radio", { name: "Minimal" }).click();
  await page.getByText("Applies the next time a project opens.").waitFor();
  assert.deepEqual(await p.calls("set_editor_view"), [{ view: "full" }, { view: "beginner" }]);

  // No "Restore default" until a folder was chosen.
  await page.getByText("/home/me/games", { exact: true }).waitFor();
  assert.equal(await page.getByRole("button", { name: "Restore default" }).count(), 0);
  await page.getByRole("button", { name: "Change…" }).click();
  await page.getByText("/home/me/Projects", { exact: true }).waitFor();
  assert.deepEqual(await p.calls("pick_folder"), [{ title: "Choose the folder for new projects", defaultPath: "/home/me/games", canCreateDirectories: true }]);
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.load({ set_new_games_folder: { refuse: "new_games_folder_missing: gone" } }));
  await page.getByRole("button", { name: "Restore default" }).click();
  await page.getByText("That folder couldn't be used. Choose a folder that exists.").waitFor();
  assert.deepEqual((await p.calls("set_new_games_folder")).map((a) => a.folder), ["/home/me/Projects", null]);

  const tips = page.getByRole("switch", { name: "Game dev notes" });
  assert.equal(await tips.getAttribute("aria-checked"), "false");
  await tips.click();
  assert.equal(await page.evaluate(() => localStorage.getItem("zembrook.desktop.game-dev-notes.v2")), "on");
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("set_ui_choice").length === 1);
  assert.deepEqual(await p.calls("set_ui_choice"), [{ name: "gameDevNotes", value: "on" }]);
  assert.deepEqual(await events(p), ["desktop.shell_ready", "settings_shortcut", "editor_view_full", "editor_view_beginner", "game_dev_notes_on"]);
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "settings-general");
  await done(p);
});

test("Chat and AI: developer switches write their stored forms; a hosted key is stored again as the one shown", async () => {
  const p = await fakePage(h, signedOutStart({ last_own_ai: { value: "plan:pro" } }));
  const { page } = p;
  await openSettings(p, "Chat");
  const run = page.getByRole("switch", { name: "Run the game after each turn" });
  const fix = page.getByRole("switch", { name: "Fix problems found after a turn automatically" });
  await page.waitForFunction(() => document.querySelector('[role=switch][aria-label="Run the game after each turn"]')?.getAttribute("aria-checked") === "true");
  assert.equal(await fix.getAttribute("aria-checked"), "false");
  await run.click();
  await fix.click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("set_developer_setting").length === 2);
  assert.deepEqual(await p.calls("set_developer_setting"), [
    { name: "runAfterTurn", value: "off" },
    { name: "fixAfterTurn", value: null },
  ]);
  await page.getByRole("navigation", { name: "Settings" }).getByRole("button", { name: "AI", exact: true }).click();
  const model = page.getByRole("combobox", { name: "Model for new chats" });
  await page.waitForFunction(() => !document.querySelector('select[aria-label="Model for new chats"]')?.disabled);
  assert.equal(await model.inputValue(), "plan:auto");
  await model.selectOption("claude-code");
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("remember_last_own_ai").length === 2);
  assert.deepEqual(await p.calls("remember_last_own_ai"), [{ modelKey: "plan:auto" }, { modelKey: "claude-code" }]);
  assert.deepEqual(await axeSerious(page), []);
  await done(p);
});

test("Godot versions: the bundled one stays, a wrong file says so, a removal reads the list again", async () => {
  const p = await fakePage(h, signedOutStart({ pick_file: { value: "/home/me/Downloads/notes.txt" } }));
  const { page } = p;
  await openSettings(p, "Godot");
  await page.getByText("Godot 4.3 (.NET)").waitFor();
  await page.getByText("Included with Zembrook · /opt/zembrook/godot/godot").waitFor();
  assert.equal(await page.getByRole("button", { name: "Remove from list" }).count(), 1);
  await page.getByRole("button", { name: "Locate…" }).click();
  await page.getByText(/^That file isn't a Godot editor\./).waitFor();
  assert.deepEqual(await p.calls("locate_godot_engine"), [{ path: "/home/me/Downloads/notes.txt" }]);
  // A failure without a sentence of its own is reported, without its detail.
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.load({ locate_godot_engine: { refuse: "engine_probe_crashed: /home/me/Downloads/notes.txt" } }));
  await page.getByRole("button", { name: "Locate…" }).click();
  await page.getByText("That Godot version couldn't be added. Try again.").waitFor();
  const failed = (await p.calls("report_unsigned_desktop_event")).filter((a) => a.eventName === "desktop.action_failed");
  assert.deepEqual(failed, [{ eventName: "desktop.action_failed", metadata: { action: "locate_godot_engine", code: "engine_probe_crashed" } }]);
  await page.getByRole("button", { name: "Remove from list" }).click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("godot_engines").length >= 3);
  assert.deepEqual(await p.calls("forget_godot_engine"), [{ path: "/home/me/bin/Godot_v4.3-stable_mono" }]);
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "settings-godot");
  await done(p);
});

test("Storage: sizes fill in, nothing to free, a refused move says why and the poll stops", async () => {
  const p = await fakePage(h, signedOutStart({ pick_folder: { value: "/home/me/Videos" } }), { clock: true });
  const { page } = p;
  await openSettings(p, "Storage");
  await page.getByText("15.3 MB").waitFor();
  await page.getByText("1.5 KB").waitFor();
  assert.equal(await page.getByText("Local app data").count(), 0);
  await page.getByText("Nothing to free up.").waitFor();
  assert.equal(await page.getByRole("button", { name: "Free up space" }).isDisabled(), true);
  assert.deepEqual(await p.calls("storage_overview"), [{ sizes: false }, { sizes: true }]);
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.load({ storage_move_location: { pending: true } }));
  await page.getByRole("button", { name: "Change location…" }).click();
  await page.getByText("Moving…", { exact: true }).waitFor();
  assert.deepEqual((await p.calls("pick_folder"))[0], { title: "Choose where to move Undo history", defaultPath: "/home/me/.local/share/zembrook", canCreateDirectories: true });
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.load({ storage_move_progress: { value: { location: "undoHistory", copiedBytes: 1024, totalBytes: 4096 } } }));
  await page.clock.runFor(500);
  await page.getByText("Moving… 1 KB of 4 KB").waitFor();
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.release("storage_move_location", { refuse: "storage_move_no_space: 2 GB short" }));
  await page.getByText("There isn't enough free space on that drive.").waitFor();
  const polls = (await p.calls("storage_move_progress")).length;
  await page.clock.runFor(2000);
  assert.equal((await p.calls("storage_move_progress")).length, polls);
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "settings-storage");
  await done(p);
});

test("Developer: a custom editor without arguments is stored with {file}; missing editors are marked", async () => {
  const p = await fakePage(h, signedOutStart());
  const { page } = p;
  await openSettings(p, "Developer");
  const editor = page.getByRole("combobox", { name: "External editor" });
  await page.waitForFunction(() => !document.querySelector('select[aria-label="External editor"]')?.disabled);
  await page.getByText("VS Code, found on this computer. Scripts and every file:line link open here, at the line.").waitFor();
  assert.ok((await editor.locator("option").allTextContents()).includes("Zed (not found)"));
  await editor.selectOption("custom");
  const save = page.getByRole("button", { name: "Save" });
  assert.equal(await save.isDisabled(), true);
  await page.getByText("Choose the program first.").first().waitFor();
  await page.getByRole("textbox", { name: "Program" }).fill("/usr/bin/kate");
  await page.getByRole("textbox", { name: "Arguments" }).fill("");
  await save.click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("set_developer_setting").length === 1);
  assert.deepEqual(await p.calls("set_developer_setting"), [{ name: "externalEditor", value: '{"kind":"custom","path":"/usr/bin/kate","args":"{file}"}' }]);
  await page.getByText("Scripts and every file:line link open here, at the line.", { exact: true }).waitFor();
  // Every developer write reads the tools status again.
  assert.equal((await p.calls("developer_tools_status")).length, 2);
  // Developer commands the program lacks leave their rows unread, never blank.
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.load({ open_logs_folder: { refuse: "Command open_logs_folder not found" } }));
  await page.getByRole("button", { name: "Open logs folder" }).click();
  await page.getByText("Command open_logs_folder not found").waitFor();
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "settings-developer");
  await done(p);
});
