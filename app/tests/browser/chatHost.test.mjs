// The editor's chat between the Godot editor's dock and the app window, in
// Chromium against the fake web host: the dock whose chat lives in the
// window offers it back, takes the carried draft into the composer when the
// chat arrives, and gets it back when a move the other way is refused; the
// window's title bar shows the editor or opens it, and Ctrl+` a terminal.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { axeSerious, done, fakePage, screenshot, startHarness } from "./harness.mjs";
import { CHATS, fakeHostScript, signedOutStart, snapshot } from "../../../tests/fakes/web-host/scenarios.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const [A, B] = CHATS;
const SESSION = `local:${A.id}`;
const draftKey = (sessionId) => `zembrook.desktop.composer-draft.v1:${encodeURIComponent(sessionId)}`;

const dockPage = (table) => fakePage(h, null, { init: `window.__ZEMBROOK_BRIDGE__ = {};\n${fakeHostScript(table)}` });

test("the dock whose chat is in the window shows it there or moves it in; the carried draft lands in the composer", async () => {
  const p = await dockPage(
    signedOutStart({
      app_snapshot: { value: { ...snapshot(CHATS), hostMode: "editor-dock", hostChatId: A.id, chatHost: "window" } },
      take_dock_asks: { value: [] },
      // At start nothing waits; when the chat arrives, the window's carry.
      take_chat_carry: [{ value: null }, { value: { openSessionId: SESSION, chats: { [SESSION]: { draft: "make the bats faster", queue: [], parked: null, selection: null, running: false } } } }],
      show_app_window: { value: null },
      move_chat_to_dock: [{ refuse: "editor_host_missing: The editor is not open." }, { value: null }],
    }),
  );
  const { page } = p;
  const band = page.getByRole("region", { name: "The chat is in Zembrook's window" });
  await band.waitFor();
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "dock-chat-in-window");

  await band.getByRole("button", { name: "Show chat" }).click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("show_app_window").length === 1);
  assert.deepEqual(await p.calls("show_app_window"), [{ folder: A.folderPath, screen: "chat", section: null, item: null, chatId: A.id }]);

  // A refused move says so and leaves the band.
  await band.getByRole("button", { name: "Move chat into editor" }).click();
  await page.getByRole("region", { name: "Notifications" }).getByText("Moving the chat didn’t work").waitFor();
  assert.ok(await band.isVisible());

  await band.getByRole("button", { name: "Move chat into editor" }).click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("move_chat_to_dock").length === 2);
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.listening.includes("desktop:chat_host_changed"));
  // The program's reads say so too from now on.
  await page.evaluate((snap) => window.__ZEMBROOK_FAKE_HOST__.load({ app_snapshot: { value: snap } }), { ...snapshot(CHATS), hostMode: "editor-dock", hostChatId: A.id, chatHost: "dock" });
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:chat_host_changed", { chatHost: "dock" }));
  const box = page.getByRole("textbox", { name: "Message" });
  await box.waitFor();
  await page.waitForFunction(() => document.querySelector("textarea")?.value === "make the bats faster");
  assert.deepEqual((await p.calls("take_chat_carry")).at(-1), { chatId: A.id });
  assert.equal(await band.count(), 0);
  await done(p);
});

test("a move from the dock to the window carries the typed draft; refused, the carry comes back into the box", async () => {
  const p = await dockPage(
    signedOutStart({
      app_snapshot: { value: { ...snapshot(CHATS), hostMode: "editor-dock", hostChatId: A.id, chatHost: "dock" } },
      take_dock_asks: { value: [] },
      set_chat_carry: { value: null },
      // The program hands back what the page packed.
      take_chat_carry: { fn: (args, host) => (host.callsOf("set_chat_carry").length === 0 ? null : host.callsOf("set_chat_carry").at(-1).carry) },
      move_chat_to_window: [{ refuse: "window_hidden: The window could not be shown." }, { value: null }],
    }),
  );
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.waitFor();
  await box.fill("add a second cave");
  // The box keeps its draft in the page's storage, which is what moves.
  await page.waitForFunction((key) => localStorage.getItem(key) === "add a second cave", draftKey(SESSION));

  const move = async () => {
    await page.getByRole("button", { name: `Project actions for ${A.title}` }).click();
    await page.getByRole("menuitem", { name: "Move chat into Zembrook window" }).click();
  };
  await move();
  await page.getByRole("region", { name: "Notifications" }).getByText("Moving the chat didn’t work").waitFor();
  const [carried] = await p.calls("set_chat_carry");
  assert.equal(carried.chatId, A.id);
  assert.deepEqual(carried.carry.chats[SESSION], { draft: "add a second cave", queue: [], parked: null, selection: null, running: false });
  // Taken back: the draft is in the box and in storage, once.
  assert.equal(await box.inputValue(), "add a second cave");
  assert.equal(await page.evaluate((key) => localStorage.getItem(key), draftKey(SESSION)), "add a second cave");

  await move();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("move_chat_to_window").length === 2);
  // Moved: the draft left this page with the carry.
  await page.waitForFunction(() => document.querySelector("textarea")?.value === "");
  assert.equal(await page.evaluate((key) => localStorage.getItem(key), draftKey(SESSION)), null);
  assert.equal((await p.calls("set_chat_carry"))[1].carry.chats[SESSION].draft, "add a second cave");
  await done(p);
});

test("in the window a chat of the editor's game shows the editor; another opens it, and a refusal says Open in Godot", async () => {
  const p = await fakePage(
    h,
    signedOutStart({
      app_snapshot: { value: { ...snapshot(CHATS), hostChatId: A.id, chatHost: "dock" } },
      show_editor: { value: null },
      open_project_in_editor: { refuse: "editor_engine_missing: Godot 4 is not installed." },
      open_in_terminal: { refuse: "terminal_not_found: no terminal" },
    }),
  );
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  const bar = page.locator(".zb-titlebar");
  await page.getByRole("region", { name: "Other projects" }).getByRole("button", { name: new RegExp(`^${B.title}`) }).click();
  const open = bar.getByRole("button", { name: "Open editor" });
  await open.waitFor();
  assert.equal(await open.getAttribute("title"), "Open the Godot editor with this chat in its dock");
  assert.equal(await bar.getByRole("button", { name: "Home" }).count(), 1);
  await open.click();
  await page.getByRole("region", { name: "Notifications" }).getByText("Open in Godot didn’t work").waitFor();
  assert.deepEqual(await p.calls("open_project_in_editor"), [{ chatId: B.id }]);
  // Ctrl+` opens a terminal at the game's folder.
  await page.keyboard.press("Control+Backquote");
  await page.locator(".zb-toasts").getByText("Open in Terminal didn’t work").waitFor();
  assert.deepEqual(await p.calls("open_in_terminal"), [{ path: B.folderPath }]);

  await bar.getByRole("button", { name: "Home" }).click();
  await page.getByRole("region", { name: A.title }).getByRole("button", { name: "Open in editor" }).click();
  const show = bar.getByRole("button", { name: "Show editor" });
  await show.click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("show_editor").length === 1);
  assert.equal(await bar.getByRole("button", { name: "Open editor" }).count(), 0);
  await done(p);
});

test("the dock takes the asks the window sent: the draft goes into the box and the turn is sent; an ask of another shape is dropped", async () => {
  const ask = { sessionId: SESSION, show: true, turn: { message: "Fix the jump", attachments: [], turnKind: null, videoRun: null }, context: null, draft: null };
  const p = await dockPage(
    signedOutStart({
      app_snapshot: { value: { ...snapshot(CHATS), hostMode: "editor-dock", hostChatId: A.id, chatHost: "dock" } },
      take_chat_carry: { value: null },
      // None at start; then one announced with a draft, one with a turn,
      // and one whose turn has no message.
      take_dock_asks: [
        { value: [] },
        {
          value: [
            { sessionId: SESSION, show: true, turn: null, context: null, draft: "  also the bats  " },
            ask,
            { sessionId: SESSION, show: true, turn: { attachments: [] }, draft: "dropped" },
          ],
        },
      ],
      mint_director_operation_id: { value: "00000000-0000-4000-8000-000000000001" },
      send_director_message: { pending: true },
    }),
  );
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.waitFor();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.listening.includes("desktop:dock_ask"));
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:dock_ask", {}));
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("send_director_message").length === 1);
  const [sent] = await p.calls("send_director_message");
  assert.equal(sent.chatId, A.id);
  assert.equal(sent.message, "Fix the jump");
  await page.waitForFunction(() => document.querySelector("textarea")?.value === "also the bats");
  assert.equal((await p.calls("take_dock_asks")).length, 2);
  await done(p);
});
