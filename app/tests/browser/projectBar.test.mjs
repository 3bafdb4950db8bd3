// The project bar under the composer in Chromium against the fake host: it
// names the chat's project, its menu lists what this host offers in order,
// and each pick runs its action and is reported as a pressed control.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { axeSerious, startHarness } from "./harness.mjs";
import { CHATS } from "../../../tests/fakes/web-host/scenarios.mjs";
import { chatPage, withClock } from "./chatPage.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const callsOf = (page, cmd) => page.evaluate((c) => window.__ZEMBROOK_FAKE_HOST__.callsOf(c), cmd);
const waitCalls = (page, cmd, n) => page.waitForFunction(([c, k]) => window.__ZEMBROOK_FAKE_HOST__.callsOf(c).length >= k, [cmd, n], { timeout: 10_000 });
const pressed = async (page) => (await callsOf(page, "report_unsigned_desktop_event")).filter((e) => e.eventName === "desktop.ui_pressed").map((e) => e.metadata);

test("the bar names the project; its menu runs the offered actions and reports each pick", async () => {
  const folder = CHATS[0].folderPath;
  const { page } = await chatPage(h, { table: { open_in_external_editor: { value: null }, pick_folder: { value: "" } } });
  await withClock(page, async () => {
    const bar = page.getByRole("button", { name: "Project actions for Star Hopper" });
    await bar.waitFor({ timeout: 10_000 });
    assert.equal(await bar.getAttribute("title"), folder);
    assert.match(await bar.innerText(), /Star Hopper/);
    await page.locator(".zb-project-bar").getByText("/home/me/games", { exact: true }).waitFor({ timeout: 10_000 });

    await bar.click();
    const menu = page.getByRole("menu");
    await menu.waitFor({ timeout: 10_000 });
    assert.deepEqual(
      (await menu.getByRole("menuitem").allInnerTexts()).map((t) => t.replace(/\s+/g, " ")),
      ["Open in code editor", "Open another project… Saves and closes the editor", "Close project Saves and closes the editor", "Uninstall Zembrook from project… Saves and closes the editor"],
    );
    assert.deepEqual(await axeSerious(page), []);

    await menu.getByRole("menuitem", { name: "Open in code editor" }).click();
    await menu.waitFor({ state: "detached", timeout: 10_000 });
    await waitCalls(page, "open_in_external_editor", 1);
    assert.deepEqual(await callsOf(page, "open_in_external_editor"), [{ project: folder, file: null, line: null, column: null }]);
    await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("report_unsigned_desktop_event").some((e) => e.eventName === "desktop.ui_pressed"), null, { timeout: 10_000 });
    assert.deepEqual(await pressed(page), [{ control: "open_code_editor", surface: "project_menu", screen: "chat" }]);

    // Opening another project goes through the open flow's folder picker.
    await bar.click();
    await page.getByRole("menuitem", { name: "Open another project…" }).click();
    await waitCalls(page, "pick_folder", 1);

    // Closing the project leaves the chat for Home.
    await bar.click();
    await page.getByRole("menuitem", { name: "Close project" }).click();
    await page.getByRole("textbox", { name: "Message" }).waitFor({ state: "detached", timeout: 10_000 });
    assert.deepEqual(
      (await pressed(page)).map((m) => m.control),
      ["open_code_editor", "open_project", "close_project"],
    );
  });
});

test("a refused open in the code editor says why", async () => {
  const { page } = await chatPage(h, { table: { open_in_external_editor: { refuse: "code_editor_is_godot: the Script editor is in effect" } } });
  await withClock(page, async () => {
    await page.getByRole("button", { name: "Project actions for Star Hopper" }).click();
    await page.getByRole("menuitem", { name: "Open in code editor" }).click();
    await page.getByText("Godot's Script editor is the editor in Settings › Developer. Choose another to open files outside Godot.").waitFor({ timeout: 10_000 });
  });
});
