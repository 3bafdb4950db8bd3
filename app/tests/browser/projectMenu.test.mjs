// Home's project menu in Chromium against the fake host.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { axeSerious, done, fakePage, screenshot, startHarness } from "./harness.mjs";
import { OWN_GODOT_REPORT, PROJECT_MENU, signedOutStart } from "../../../tests/fakes/web-host/scenarios.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const FOLDER = "/home/me/games/Cave Diver";

test("the project menu lists its rows; Rename checks the name, reports a wrong answer and writes the name", async () => {
  const p = await fakePage(
    h,
    signedOutStart({
      ...PROJECT_MENU,
      rename_project_config_name: [{ value: { name: "Deep Cave" } }, PROJECT_MENU.rename_project_config_name],
    }),
  );
  const { page } = p;
  await page.getByRole("button", { name: "Project actions for Cave Diver" }).click();
  const menu = page.getByRole("menu", { name: "Project actions for Cave Diver" });
  // The Godot row shows once the project's Godot is read.
  await menu.getByRole("menuitem", { name: "Godot version… 4.4.1, included with Zembrook" }).waitFor();
  await menu.getByRole("menuitem", { name: "Open in VS Code" }).waitFor();
  assert.deepEqual(
    (await menu.getByRole("menuitem").allInnerTexts()).map((t) => t.split("\n")[0]),
    ["Open", "Open as chat", "New chat", "Open without Zembrook", "Show in file manager", "Open in VS Code", "Open in Terminal", "Rename…", "Godot version…", "Uninstall Zembrook from project…", "Remove from list", "Delete project…"],
  );
  await screenshot(page, "project-menu");
  assert.deepEqual(await axeSerious(page), []);
  await menu.getByRole("menuitem", { name: "Open in Terminal" }).click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("open_in_terminal").length === 1);
  assert.deepEqual(await p.calls("open_in_terminal"), [{ path: FOLDER }]);
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("report_unsigned_desktop_event").some((c) => c.eventName === "desktop.ui_pressed"));
  const pressed = (await p.calls("report_unsigned_desktop_event")).filter((c) => c.eventName === "desktop.ui_pressed").map((c) => c.metadata);
  assert.deepEqual(pressed, [{ control: "open_terminal", surface: "project_menu", screen: "home" }]);

  await page.getByRole("button", { name: "Project actions for Cave Diver" }).click();
  await menu.getByRole("menuitem", { name: "Rename…" }).click();
  const dialog = page.getByRole("dialog", { name: "Rename Cave Diver" });
  await dialog.getByText("Sets the project's name in project.godot. The folder keeps its name.").waitFor();
  const field = dialog.getByRole("textbox", { name: "Project name" });
  await field.fill("  ");
  await dialog.getByRole("button", { name: "Rename" }).click();
  await dialog.getByRole("alert").getByText("Enter a project name.").waitFor();
  assert.deepEqual(await p.calls("rename_project_config_name"), []);
  // An answer of the wrong shape fails the step; the dialog stays.
  await field.fill("Deep Cave");
  await dialog.getByRole("button", { name: "Rename" }).click();
  await dialog.getByRole("alert").getByText("project_rename_contract_invalid", { exact: false }).waitFor();
  const cardReads = (await p.calls("read_project_card")).length;
  await dialog.getByRole("button", { name: "Rename" }).click();
  await dialog.waitFor({ state: "detached" });
  await page.getByText("Renamed to Deep Cave.").waitFor();
  assert.deepEqual((await p.calls("rename_project_config_name")).at(-1), { folderPath: FOLDER, name: "Deep Cave" });
  // The card is read again, so the row takes the name written.
  await page.waitForFunction((n) => window.__ZEMBROOK_FAKE_HOST__.callsOf("read_project_card").length > n, cardReads);
  assert.deepEqual((await p.calls("read_project_card")).at(-1), { folderPath: FOLDER });
  // A new chat the program cannot make fails its step; Home stays.
  await page.getByRole("button", { name: "Project actions for Cave Diver" }).click();
  await menu.getByRole("menuitem", { name: "New chat" }).click();
  await page.getByText("New chat didn’t work").waitFor();
  assert.deepEqual(await p.calls("create_chat"), [{ title: "New chat", folderPath: FOLDER }]);
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await done(p);
});

test("a right click opens the menu at the pointer; a missing folder keeps only what needs none", async () => {
  const p = await fakePage(h, signedOutStart({ ...PROJECT_MENU, scan_folder: { fn: (args) => (String(args.folderPath).endsWith("Cave Diver") ? { refuse: "folder_identity_changed: replaced" } : { value: null }) } }));
  const { page } = p;
  const row = page.locator(".zb-project-row", { hasText: "Cave Diver" });
  await row.getByText("Folder missing").waitFor();
  await row.locator(".zb-project-name").click({ button: "right" });
  const menu = page.getByRole("menu", { name: "Project actions for Cave Diver" });
  await menu.waitFor();
  const why = "This project has no folder on this computer.";
  for (const name of ["Rename…", "Open in Terminal", "Delete project…"]) {
    const item = menu.getByRole("menuitem", { name });
    assert.equal(await item.getAttribute("aria-disabled"), "true", name);
    assert.match(await item.innerText(), new RegExp(why.replace(/\./g, "\\.")), name);
  }
  await menu.getByRole("menuitem", { name: "Remove from list" }).click();
  await row.waitFor({ state: "detached" });
  await done(p);
});

test("Godot version… names the project's own Godot; going back to the included one asks before the upgrade", async () => {
  const p = await fakePage(h, signedOutStart({ ...PROJECT_MENU, project_godot_engine: { value: OWN_GODOT_REPORT } }));
  const { page } = p;
  await page.getByRole("button", { name: "Project actions for Cave Diver" }).click();
  await page.getByRole("menuitem", { name: "Godot version… 4.3, your own Godot" }).click();
  const dialog = page.getByRole("dialog", { name: "Godot version for Cave Diver" });
  await dialog.getByText("This project runs on Godot 4.3. Pick the Godot to open it with.").waitFor();
  // The located 4.3 is the one in use; the included Godot is offered.
  assert.equal(await dialog.getByRole("button", { name: "Godot 4.3 (.NET) · In use" }).isDisabled(), true);
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "project-engine");
  await dialog.getByRole("button", { name: "Godot 4.4.1 (included)" }).click();
  const ask = page.getByRole("alertdialog", { name: "Upgrade to Godot 4.4.1?" });
  await ask.getByText("You won't be able to open it in Godot 4.3 afterwards.", { exact: false }).waitFor();
  assert.deepEqual(await p.calls("upgrade_project_engine"), []);
  await ask.getByRole("button", { name: "Upgrade" }).click();
  await page.getByText("Cave Diver now opens with Godot 4.4.1 (included).").waitFor();
  assert.deepEqual(await p.calls("set_project_godot_engine"), [{ folderPath: FOLDER, enginePath: null }]);
  assert.deepEqual(await p.calls("upgrade_project_engine"), [{ folderPath: FOLDER }]);
  await done(p);
});
