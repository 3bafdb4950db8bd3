// The help commands through the palette, in Chromium against the fake host.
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

test("help commands from the palette: documentation opens outside, a check for updates is the menu's", async () => {
  const p = await fakePage(h, signedOutStart());
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  const run = async (query, label) => {
    await page.keyboard.press("Control+Shift+P");
    const input = page.getByRole("combobox", { name: "Type a command" });
    await input.fill(query);
    assert.match(await page.locator("[role=option]").first().textContent(), new RegExp(`^${label}`));
    await page.keyboard.press("Enter");
  };
  await run("manual", "Documentation");
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("open_external_link").length === 1);
  assert.deepEqual(await p.calls("open_external_link"), [{ url: "https://zembrook.com/docs" }]);
  const before = (await p.calls("check_local_update")).length;
  await run("check for up", "Check for updates");
  await page.waitForFunction((n) => window.__ZEMBROOK_FAKE_HOST__.callsOf("check_local_update").length > n, before);
  assert.deepEqual((await p.calls("check_local_update")).at(-1), { source: "menu" });
  await done(p);
});

const pressed = async (p) =>
  (await p.calls("report_unsigned_desktop_event")).filter((c) => c.eventName === "desktop.ui_pressed").map((c) => c.metadata);

test("the palette's keys: Page Down holds at the last row, Arrow Down wraps; a run reports its press", async () => {
  const p = await fakePage(h, signedOutStart());
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.keyboard.press("Control+Shift+P");
  const input = page.getByRole("combobox", { name: "Type a command" });
  await input.waitFor();
  const selected = () => page.locator("[role=option][aria-selected=true]").textContent();
  const options = await page.locator("[role=option]").allTextContents();
  for (let i = 0; i < Math.ceil(options.length / 8) + 1; i++) await page.keyboard.press("PageDown");
  assert.equal(await selected(), options.at(-1));
  await page.keyboard.press("ArrowDown");
  assert.equal(await selected(), options[0]);
  await page.keyboard.press("ArrowUp");
  assert.equal(await selected(), options.at(-1));
  // A new query puts the selection back on the first row.
  await input.fill("sett");
  assert.match(await selected(), /^Settings…/);
  await page.keyboard.press("Enter");
  await page.getByRole("dialog", { name: "Settings" }).waitFor();
  assert.equal(await input.count(), 0);
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("report_unsigned_desktop_event").some((c) => c.eventName === "desktop.ui_pressed"));
  assert.deepEqual(await pressed(p), [{ control: "settings", surface: "command_palette", screen: "first-conversation" }]);
  await done(p);
});

test("the help rows of the account menu open the shortcut sheet, filtered by what a row says", async () => {
  const p = await fakePage(h, signedOutStart());
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.getByRole("button", { name: "Account and help" }).click();
  const menu = page.getByRole("menu");
  await menu.getByRole("menuitem", { name: "Documentation" }).waitFor();
  await menu.getByRole("menuitem", { name: "Keyboard shortcuts" }).click();
  const filter = page.getByRole("textbox", { name: "Filter shortcuts" });
  await filter.waitFor();
  assert.deepEqual(await page.locator(".zb-sheet section h3").allTextContents(), ["Zembrook window", "Chat", "Godot editor"]);
  await filter.fill("not bound");
  assert.deepEqual(await page.locator(".zb-keys td:first-child").allTextContents(), ["Show Chats", "Stop Turn", "Switch Editor View (Minimal/Standard/Full)"]);
  await filter.fill("no such key");
  await page.getByText('No shortcuts match "no such key".').waitFor();
  await page.getByRole("button", { name: "Clear filter" }).click();
  assert.equal(await filter.inputValue(), "");
  assert.deepEqual(await pressed(p), [{ control: "keyboard_shortcuts", surface: "help_menu", screen: "first-conversation" }]);
  await done(p);
});

// The app menu shows on Windows-like hosts only: the page reads the
// platform from the browser engine.
const windowsLike = async (context) =>
  context.addInitScript(() => {
    Object.defineProperty(Navigator.prototype, "userAgentData", { get: () => ({ platform: "Windows" }) });
  });

test("the app menu: an edit goes back to the focused field, a refused edit says so, a window row asks the window", async () => {
  const p = await fakePage(h, signedOutStart({ "plugin:window|minimize": { value: null } }), { routes: windowsLike });
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  const field = page.locator("#zb-idea");
  await field.fill("cave");
  const open = async (submenu, item) => {
    await page.getByRole("button", { name: "Zembrook menu" }).click();
    const root = page.getByRole("menu", { name: "Zembrook menu" });
    await root.getByRole("menuitem", { name: submenu }).click();
    await page.getByRole("menu", { name: submenu }).getByRole("menuitem", { name: item }).click();
  };
  await page.getByRole("button", { name: "Zembrook menu" }).click();
  await page.getByRole("menu", { name: "Zembrook menu" }).getByRole("menuitem", { name: "Edit" }).click();
  await page.getByRole("menu", { name: "Edit" }).getByRole("menuitem", { name: "Select all" }).waitFor();
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "app-menu");
  await page.keyboard.press("Escape");
  await page.keyboard.press("Escape");
  await field.focus();
  await open("Edit", "Select all");
  await page.waitForFunction(() => {
    const el = document.activeElement;
    return el?.id === "zb-idea" && el.selectionStart === 0 && el.selectionEnd === el.value.length && el.value.length > 0;
  });
  // The page may not read the clipboard: the document refuses the paste.
  await open("Edit", "Paste");
  await page.getByText("That edit is not available here.").waitFor();
  await open("Window", "Minimize");
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("plugin:window|minimize").length === 1);
  assert.deepEqual(await pressed(p), [{ control: "minimize_window", surface: "app_menu", screen: "first-conversation" }]);
  await done(p);
});

test("an editor command opens settings; a name the page does not know does nothing", async () => {
  const p = await fakePage(h, signedOutStart());
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.listening.includes("desktop:editor_page_message"));
  const say = (name) => page.evaluate((n) => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:editor_page_message", { message: JSON.stringify({ editorCommand: { name: n } }) }), name);
  await say("openTheVault");
  await say("openSettings");
  await page.getByRole("dialog", { name: "Settings" }).waitFor();
  await done(p);
});

test("a code block's right-click menu copies the code, and the selection only when it lies inside the block", async () => {
  const { chatPage, withClock } = await import("./chatPage.mjs");
  const code = "func _ready():\n\tjump_height = 2.0";
  const p = await chatPage(h, { messages: [{ id: "m1", role: "user", content: "Jump higher" }, { id: "m2", role: "assistant", content: `Changed:\n\n\`\`\`gdscript\n${code}\n\`\`\`` }] }, { routes: (c) => c.grantPermissions(["clipboard-read", "clipboard-write"]) });
  const { page } = p;
  await withClock(page, async () => {
    const block = page.locator(".zb-md-codeblock pre");
    await block.waitFor();
    await block.click({ button: "right" });
    const menu = page.getByRole("menu", { name: "Code block actions" });
    assert.deepEqual(await menu.getByRole("menuitem").allTextContents(), ["Copy code"]);
    await menu.getByRole("menuitem", { name: "Copy code" }).click();
    await page.waitForFunction((want) => navigator.clipboard.readText().then((t) => t === want), code);
    // Select "jump_height" inside the block, then ask again.
    await page.evaluate(() => {
      const text = [...document.querySelectorAll(".zb-md-codeblock pre code *, .zb-md-codeblock pre code")].flatMap((n) => [...n.childNodes]).find((n) => n.nodeType === 3 && n.textContent.includes("jump_height"));
      const at = text.textContent.indexOf("jump_height");
      const r = document.createRange();
      r.setStart(text, at);
      r.setEnd(text, at + "jump_height".length);
      getSelection().removeAllRanges();
      getSelection().addRange(r);
    });
    await block.dispatchEvent("contextmenu", { button: 2, clientX: 200, clientY: 200 });
    assert.deepEqual(await menu.getByRole("menuitem").allTextContents(), ["CopyCtrl+C", "Copy code"]);
    await menu.getByRole("menuitem", { name: "Copy Ctrl+C" }).click();
    await page.waitForFunction(() => navigator.clipboard.readText().then((t) => t === "jump_height"));
  });
  await done(p);
});

test("in a chat the editor's commands focus the message box, open the chat list and the model picker", async () => {
  const { chatPage, withClock } = await import("./chatPage.mjs");
  const p = await chatPage(h, {});
  const { page } = p;
  const say = (name) => page.evaluate((n) => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:editor_page_message", { message: JSON.stringify({ editorCommand: { name: n } }) }), name);
  await withClock(page, async () => {
    await page.evaluate(() => document.activeElement?.blur());
    await say("focusComposer");
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Message");
    await say("showChats");
    await page.getByRole("searchbox", { name: "Search chats" }).or(page.getByRole("textbox", { name: "Search chats" })).waitFor();
    await page.keyboard.press("Escape");
    await say("pickModel");
    await page.getByRole("searchbox", { name: "Search models" }).or(page.getByRole("textbox", { name: "Search models" })).waitFor();
  });
  await done(p);
});

test("in a narrow window a submenu slides back over its parent rather than leave the window", async () => {
  const p = await fakePage(h, signedOutStart(), { routes: windowsLike, size: { width: 420, height: 700 } });
  const { page } = p;
  await page.getByRole("button", { name: "Zembrook menu" }).click();
  const root = page.getByRole("menu", { name: "Zembrook menu" });
  await root.getByRole("menuitem", { name: "File" }).click();
  const sub = page.getByRole("menu", { name: "File" });
  await sub.getByRole("menuitem", { name: "Settings…" }).waitFor();
  // Placement settles over a frame or two; wait for where it lands.
  await page.waitForFunction(() => {
    const [parent, child] = [...document.querySelectorAll("[role=menu]")].map((m) => m.getBoundingClientRect());
    return child && child.right <= window.innerWidth - 8 + 0.5 && child.left < parent.right && Math.round(child.width) === 260;
  });
  await done(p);
});

test("in a chat Ctrl+Tab and Ctrl+Shift+Tab step through the chats, wrapping", async () => {
  const { chatPage, withClock } = await import("./chatPage.mjs");
  const p = await chatPage(h, {});
  const { page } = p;
  await withClock(page, async () => {
    const title = page.locator(".zb-chat-head h1").first();
    await title.filter({ hasText: "Star Hopper" }).waitFor();
    await page.keyboard.press("Control+Tab");
    await title.filter({ hasText: "Cave Diver" }).waitFor();
    await page.keyboard.press("Control+Shift+Tab");
    await page.keyboard.press("Control+Shift+Tab");
    await title.filter({ hasText: "Lava Run" }).waitFor();
  });
  await done(p);
});

test("after a run the editor's command focuses the message box and reports it; its terminal command and Ctrl+` open one at the game's folder", async () => {
  const { chatPage, withClock } = await import("./chatPage.mjs");
  const { CHATS } = await import("../../../tests/fakes/web-host/scenarios.mjs");
  const p = await chatPage(h, { table: { editor_view_setting: { value: "simple" }, open_in_terminal: [{ value: null }, { refuse: "Command open_in_terminal not found" }], reveal_in_file_manager: { value: null } } });
  const { page } = p;
  const say = (name) => page.evaluate((n) => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:editor_page_message", { message: JSON.stringify({ editorCommand: { name: n } }) }), name);
  await withClock(page, async () => {
    await page.getByRole("textbox", { name: "Message" }).waitFor();
    await page.evaluate(() => document.activeElement?.blur());
    await say("focusComposerAfterRun");
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Message");
    await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("report_unsigned_desktop_event").some((c) => c.eventName === "desktop.chat_focused_after_run"));
    const focused = (await p.calls("report_unsigned_desktop_event")).filter((c) => c.eventName === "desktop.chat_focused_after_run");
    assert.deepEqual(focused.map((c) => c.metadata), [{ view: "simple", chatHost: "window" }]);
    await say("openTerminal");
    await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("open_in_terminal").length === 1);
    assert.deepEqual(await p.calls("open_in_terminal"), [{ path: CHATS[0].folderPath }]);
    // The key, where the program lacks the command: a failure toast, the page stays.
    await page.keyboard.press("Control+Backquote");
    await page.getByText("The terminal didn't start. Try again, or choose another in Settings › Developer › Terminal.").waitFor();
    assert.equal((await p.calls("open_in_terminal")).length, 2);
    // The palette leads with the project's editor and terminal rows.
    await page.keyboard.press("Control+Shift+P");
    const labels = (await page.locator("[role=option]").allInnerTexts()).map((t) => t.split("\n")[0]);
    assert.deepEqual(labels.slice(0, 2), ["Open in code editor", "Open in Terminal"]);
    assert.ok(labels.includes("Show in file manager") && labels.includes("Open without Zembrook"));
    await page.getByRole("combobox", { name: "Type a command" }).fill("file manager");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("reveal_in_file_manager").length === 1);
    assert.deepEqual(await p.calls("reveal_in_file_manager"), [{ path: CHATS[0].folderPath }]);
  });
  await done(p);
});
