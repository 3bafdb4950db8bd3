// The project bar under the composer in Chromium against the fake host: it
// names the chat's project, its menu lists what this host offers in order,
// and each pick runs its action and is reported as a pressed control.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { axeSerious, scaled, startHarness } from "./harness.mjs";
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
const waitCalls = (page, cmd, n) => page.waitForFunction(([c, k]) => window.__ZEMBROOK_FAKE_HOST__.callsOf(c).length >= k, [cmd, n], { timeout: scaled(10_000) });
const pressed = async (page) => (await callsOf(page, "report_unsigned_desktop_event")).filter((e) => e.eventName === "desktop.ui_pressed").map((e) => e.metadata);

test("the bar names the project; its menu runs the offered actions and reports each pick", async () => {
  const folder = CHATS[0].folderPath;
  const { page } = await chatPage(h, { table: { open_in_external_editor: { value: null }, pick_folder: { value: "" } } });
  await withClock(page, async () => {
    const bar = page.getByRole("button", { name: "Project actions for Star Hopper" });
    await bar.waitFor({ timeout: scaled(10_000) });
    assert.equal(await bar.getAttribute("title"), folder);
    assert.match(await bar.innerText(), /Star Hopper/);
    await page.locator(".zb-project-bar").getByText("/home/me/games", { exact: true }).waitFor({ timeout: scaled(10_000) });

    await bar.click();
    const menu = page.getByRole("menu");
    await menu.waitFor({ timeout: scaled(10_000) });
    await menu.getByRole("menuitem", { name: "Open in VS Code" }).waitFor({ timeout: scaled(10_000) });
    assert.deepEqual((await menu.getByRole("menuitem").allInnerTexts()).map((t) => t.replace(/\s+/g, " ")), ["Open without Zembrook", "Show in file manager", "Open in VS Code", "Open in Terminal", "Open another project… Saves and closes the editor", "Close project Saves and closes the editor", "Uninstall Zembrook from project… Saves and closes the editor"]);
    assert.deepEqual(await axeSerious(page), []);

    await menu.getByRole("menuitem", { name: "Open in VS Code" }).click();
    await menu.waitFor({ state: "detached", timeout: scaled(10_000) });
    await waitCalls(page, "open_in_external_editor", 1);
    assert.deepEqual(await callsOf(page, "open_in_external_editor"), [{ project: folder, file: null, line: null, column: null }]);
    await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("report_unsigned_desktop_event").some((e) => e.eventName === "desktop.ui_pressed"), null, { timeout: scaled(10_000) });
    assert.deepEqual(await pressed(page), [{ control: "open_code_editor", surface: "project_menu", screen: "chat" }]);

    // Opening another project goes through the open flow's folder picker.
    await bar.click();
    await page.getByRole("menuitem", { name: "Open another project…" }).click();
    await waitCalls(page, "pick_folder", 1);

    // Closing the project leaves the chat for Home.
    await bar.click();
    await page.getByRole("menuitem", { name: "Close project" }).click();
    await page.getByRole("textbox", { name: "Message" }).waitFor({ state: "detached", timeout: scaled(10_000) });
    assert.deepEqual(
      (await pressed(page)).map((m) => m.control),
      ["open_code_editor", "open_project", "close_project"],
    );
  });
});

test("a refused open in the code editor says why", async () => {
  const { page } = await chatPage(h, { table: { open_in_external_editor: { refuse: "code_editor_is_godot: the Script editor is in effect" }, developer_tools_status: { refuse: "Command developer_tools_status not found" } } });
  await withClock(page, async () => {
    await page.getByRole("button", { name: "Project actions for Star Hopper" }).click();
    // Without a status the row stays plain and the program's refusal says why.
    await page.getByRole("menuitem", { name: "Open in code editor" }).click();
    await page.getByText("Godot's Script editor is the editor in Settings › Developer. Choose another to open files outside Godot.").waitFor({ timeout: scaled(10_000) });
  });
});

test("the project's tools: terminal, a refused reveal, the resume line, and the transcript view kept and shared", async () => {
  const session = "3f2a1b4c-5d6e-4f70-8a9b-0c1d2e3f4a5b";
  const chats = [{ ...CHATS[0], modelKey: "claude-code", appServerThreadId: session }, ...CHATS.slice(1)];
  const p = await chatPage(h, {
    chats,
    table: {
      developer_tools_status: { value: { effective: { kind: "vscode" }, installed: { vscode: true }, terminals: ["system"], terminal: null } },
      open_in_terminal: { value: null },
      reveal_in_file_manager: { refuse: "reveal_path_missing: /home/me/games/Star Hopper" },
      set_ui_choice: { value: null },
      open_in_godot: { refuse: "open_in_godot_editor_kept_open: unsaved scenes" },
    },
  });
  const { page, context } = p;
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: h.origin });
  await withClock(page, async () => {
    const bar = page.getByRole("button", { name: "Project actions for Star Hopper" });
    await bar.click();
    const menu = page.getByRole("menu");
    // The code editor row names the editor in effect once the status is read.
    await menu.getByRole("menuitem", { name: "Open in VS Code" }).waitFor({ timeout: scaled(10_000) });
    assert.deepEqual((await menu.getByRole("menuitem").allInnerTexts()).map((t) => t.replace(/\s+/g, " ")), ["Open without Zembrook", "Show in file manager", "Open in VS Code", "Open in Terminal", "Continue in terminal", "Open another project… Saves and closes the editor", "Close project Saves and closes the editor", "Uninstall Zembrook from project… Saves and closes the editor"]);
    assert.equal(await menu.getByRole("menuitemradio").count(), 2);
    assert.equal(await menu.getByRole("menuitemradio", { name: "Normal", exact: true }).getAttribute("aria-checked"), "true");
    assert.equal(await menu.getByRole("menuitemradio", { name: "Verbose", exact: true }).getAttribute("aria-checked"), "false");
    assert.deepEqual(await axeSerious(page), []);

    await menu.getByRole("menuitem", { name: "Open in Terminal" }).click();
    await waitCalls(page, "open_in_terminal", 1);
    assert.deepEqual(await callsOf(page, "open_in_terminal"), [{ path: CHATS[0].folderPath }]);

    await bar.click();
    await page.getByRole("menuitem", { name: "Show in file manager" }).click();
    await page.getByText("That folder is not on this computer any more. It may have been moved or deleted.").waitFor({ timeout: scaled(10_000) });

    // Opening in the user's own Godot names the chat; a refusal is said.
    await bar.click();
    await page.getByRole("menuitem", { name: "Open without Zembrook" }).click();
    await waitCalls(page, "open_in_godot", 1);
    assert.deepEqual(await callsOf(page, "open_in_godot"), [{ chatId: CHATS[0].id }]);
    await page.getByText("Open without Zembrook didn’t work").waitFor({ timeout: scaled(10_000) });

    await bar.click();
    await page.getByRole("menuitem", { name: "Continue in terminal" }).click();
    await page.getByText("Copied. Paste it in a terminal to continue this chat in Claude Code.").waitFor({ timeout: scaled(10_000) });
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `cd '/home/me/games/Star Hopper' && claude --resume ${session}`);

    // Verbose is kept in page storage and told to the program; Ctrl+O in
    // the chat turns back to Normal, which the program hears as no choice.
    await bar.click();
    await page.getByRole("menuitemradio", { name: "Verbose" }).click();
    await waitCalls(page, "set_ui_choice", 1);
    assert.equal(await page.evaluate(() => localStorage.getItem("zembrook.transcript-view")), "verbose");
    await page.getByRole("textbox", { name: "Message" }).press("Control+o");
    await waitCalls(page, "set_ui_choice", 2);
    assert.deepEqual(await callsOf(page, "set_ui_choice"), [
      { name: "transcriptView", value: "verbose" },
      { name: "transcriptView", value: null },
    ]);
    assert.equal(await page.evaluate(() => localStorage.getItem("zembrook.transcript-view")), null);
    assert.deepEqual(
      (await pressed(page)).map((m) => m.control),
      ["open_terminal", "show_folder", "open_godot", "continue_in_terminal", "transcript_view"],
    );
  });
});

test("a project path in a reply opens in the code editor in effect at its line; a refusal names the editor", async () => {
  const folder = CHATS[0].folderPath;
  const p = await chatPage(h, {
    messages: [
      { id: "u1", role: "user", content: "Where is the jump?" },
      { id: "a1", role: "assistant", content: "It is in `res://scripts/player.gd:12`, and the level is [here](res://levels/one.tscn). See [the docs](https://docs.godotengine.org/en/stable/), not [this](http://x.org/a)." },
    ],
    table: {
      developer_tools_status: { value: { effective: { kind: "vscode" }, installed: { vscode: true }, terminals: ["system"], terminal: null } },
      open_in_external_editor: [{ value: null }, { refuse: "code_editor_not_found: code" }],
      open_external_link: { value: null },
    },
  });
  const { page } = p;
  await withClock(page, async () => {
    const link = page.getByRole("link", { name: "res://scripts/player.gd:12" });
    await link.waitFor({ timeout: scaled(10_000) });
    // The label names the editor once the status is read.
    await page.waitForFunction(() => document.querySelector('[title="Open in VS Code (line 12)"]') !== null, null, { timeout: scaled(10_000) });
    await link.click();
    await waitCalls(page, "open_in_external_editor", 1);
    assert.deepEqual(await callsOf(page, "open_in_external_editor"), [{ project: folder, file: `${folder}/scripts/player.gd`, line: 12, column: null }]);
    await page.getByRole("link", { name: "here" }).press("Enter");
    await waitCalls(page, "open_in_external_editor", 2);
    assert.deepEqual((await callsOf(page, "open_in_external_editor"))[1], { project: folder, file: `${folder}/levels/one.tscn`, line: null, column: null });
    await page.getByText("Open in VS Code didn’t work").waitFor({ timeout: scaled(10_000) });
    await page.getByText("VS Code wasn't found on PATH or in its install folder.", { exact: false }).waitFor({ timeout: scaled(10_000) });

    // Web links open only through the program, https only; no live href.
    assert.equal(await page.locator(".zb-md a[href]").count(), 0);
    assert.equal(await page.getByRole("link", { name: "this" }).count(), 0);
    await page.getByRole("link", { name: "the docs" }).click();
    await waitCalls(page, "open_external_link", 1);
    assert.deepEqual(await callsOf(page, "open_external_link"), [{ url: "https://docs.godotengine.org/en/stable/" }]);
  });
});
