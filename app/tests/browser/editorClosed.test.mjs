// The window's own asks from the program, in Chromium against the fake web
// host: after the hosted editor closed, a chat that came back opens here
// with the draft it left and an uninstall goes home; "show in window" opens
// Home's feedback sheet or a chat; the chat noted before an update reopens.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { axeSerious, done, fakePage, screenshot, startHarness } from "./harness.mjs";
import { CHATS, HANDOFF_CHAT, HANDOFF_CLAIM, HANDOFF_ID, signedOutStart, snapshot } from "../../../tests/fakes/web-host/scenarios.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

test("a chat back from the editor opens here with its pending draft; an uninstall goes home", async () => {
  const chatId = CHATS[0].id;
  const p = await fakePage(h, signedOutStart({ take_pending_composer_draft: [{ value: "make the bats faster" }, { value: null }] }));
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.listening.includes("desktop:editor_host_closed"));
  await page.evaluate((id) => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:editor_host_closed", { chatId: id, exitCode: 0, terminatedByApp: false, turnRunning: false, asChat: true, windowVisible: true }), chatId);
  const box = page.getByRole("textbox", { name: "Message" });
  await box.waitFor();
  assert.equal(await box.inputValue(), "make the bats faster");
  assert.deepEqual(await p.calls("take_pending_composer_draft"), [{ chatId }]);
  await page.evaluate((id) => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:editor_host_closed", { chatId: id, uninstall: true }), chatId);
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  assert.equal(await box.count(), 0);
  await done(p);
});

test("the program asks the window for Home's feedback sheet, then a chat; the chat noted before an update reopens at start", async () => {
  const [a, b] = CHATS;
  const p = await fakePage(h, signedOutStart({ take_update_reopen_chat: { value: b.id } }));
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.waitFor();
  await page.getByRole("region", { name: b.title }).first().waitFor();
  assert.deepEqual(await p.calls("take_update_reopen_chat"), [{}]);
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.listening.includes("desktop:show_in_window"));
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:show_in_window", { screen: "home", folder: null, section: null, item: "feedback", chatId: null }));
  await page.getByRole("dialog", { name: "Feedback" }).getByText("1 of 5").waitFor();
  await page.keyboard.press("Escape");
  await page.evaluate((id) => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:show_in_window", { screen: "chat", folder: null, section: null, item: null, chatId: id }), a.id);
  await page.getByRole("region", { name: a.title }).first().waitFor();
  // A chat id of another shape is dropped.
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:show_in_window", { screen: "chat", chatId: "../../etc" }));
  assert.equal(await box.count(), 1);
  assert.equal((await p.calls("take_update_reopen_chat")).length, 1);
  await done(p);
});

test("the editor's chat moves to the dock when asked, carrying its draft, and comes back to the window with its carry", async () => {
  const [a] = CHATS;
  const p = await fakePage(
    h,
    signedOutStart({
      app_snapshot: { value: { ...snapshot(CHATS), hostChatId: a.id, chatHost: "dock" } },
      set_chat_carry: { value: null },
      move_chat_to_dock: { value: null },
      take_chat_carry: { value: null },
    }),
  );
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.evaluate((id) => localStorage.setItem(`zembrook.desktop.composer-draft.v1:${encodeURIComponent(`local:${id}`)}`, "a typed draft"), a.id);
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.listening.includes("desktop:chat_move_asked"));
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:chat_move_asked", { to: "dock" }));
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("move_chat_to_dock").length === 1);
  const [carry] = await p.calls("set_chat_carry");
  assert.equal(carry.chatId, a.id);
  assert.equal(carry.carry.chats[`local:${a.id}`].draft, "a typed draft");
  // Another shape of ask moves nothing.
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:chat_move_asked", { to: "window" }));
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:chat_host_changed", { chatHost: "window" }));
  await page.getByRole("textbox", { name: "Message" }).waitFor();
  await page.getByRole("region", { name: a.title }).first().waitFor();
  assert.deepEqual(await p.calls("take_chat_carry"), [{ chatId: a.id }]);
  assert.equal((await p.calls("move_chat_to_dock")).length, 1);
  // Showing the editor's chat, the window says so and is the editor's
  // channel: the editor's keys go to it.
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("note_window_shows_chat").length === 1);
  assert.deepEqual(await p.calls("note_window_shows_chat"), [{ shows: true }]);
  await page.keyboard.press("F8");
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("send_to_editor").length === 1);
  assert.deepEqual(JSON.parse((await p.calls("send_to_editor"))[0].message), { editorKey: { key: "F8", ctrl: false, shift: false, alt: false } });
  await done(p);
});

test("a game handed over from the browser: refused once, then copied into a picked folder and opened with the browser's lines", async () => {
  const p = await fakePage(
    h,
    signedOutStart({
      // Waiting at start; the next take finds nothing, then the announced one.
      take_browser_handoff_link: [{ value: HANDOFF_ID }, { value: null }, { value: HANDOFF_ID }],
      pick_folder: { value: "/home/me/Downloads" },
      claim_browser_handoff: [{ refuse: "browser_handoff_server_unreachable: Couldn't reach Zembrook (no connection). Try again." }, { value: HANDOFF_CLAIM }],
      bind_project_chat: { value: { chat: HANDOFF_CHAT } },
      write_first_open_thread: { value: null },
    }),
  );
  const { page } = p;
  const dialog = page.getByRole("dialog", { name: "Open the game from your browser" });
  await dialog.waitFor();
  // It starts at the new-games folder.
  await dialog.getByText("/home/me/games", { exact: true }).waitFor();
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "browser-handoff");
  await dialog.getByRole("button", { name: "Open here" }).click();
  // (The open dialog hides the page from the accessibility tree, so by class.)
  await page.locator(".zb-toasts").getByText("Opening the game from your browser didn’t work").waitFor();
  await page.locator(".zb-toasts").getByText("Couldn't reach Zembrook (no connection). Try again.").waitFor();
  // Cancel drops it; the program's next notice brings it back.
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await dialog.waitFor({ state: "detached" });
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.listening.includes("desktop:browser_handoff_link"));
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:browser_handoff_link", {}));
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:browser_handoff_link", {}));
  await dialog.waitFor();
  await dialog.getByRole("button", { name: "Choose folder…" }).click();
  await dialog.getByText("/home/me/Downloads", { exact: true }).waitFor();
  assert.deepEqual(await p.calls("pick_folder"), [{ title: "Choose where the game goes", defaultPath: "/home/me/games", canCreateDirectories: true }]);
  await page.evaluate((snap) => window.__ZEMBROOK_FAKE_HOST__.load({ app_snapshot: { value: snap } }), snapshot([HANDOFF_CHAT, ...CHATS]));
  await dialog.getByRole("button", { name: "Open here" }).click();
  await page.getByRole("region", { name: `Chat: ${HANDOFF_CLAIM.title}` }).waitFor();
  await dialog.waitFor({ state: "detached" });
  assert.deepEqual(await p.calls("claim_browser_handoff"), [
    { token: HANDOFF_ID, parentFolder: "/home/me/games" },
    { token: HANDOFF_ID, parentFolder: "/home/me/Downloads" },
  ]);
  assert.deepEqual(await p.calls("bind_project_chat"), [{ title: "Cloud Racer", folderPath: HANDOFF_CLAIM.folderPath }]);
  const sessionId = `local:${HANDOFF_CHAT.id}`;
  assert.deepEqual(await p.calls("write_first_open_thread"), [{ sessionId, thread: { sessionId, heldPrompt: "", lines: HANDOFF_CLAIM.lines, flushed: true } }]);
  assert.equal((await p.calls("take_browser_handoff_link")).length, 3);
  await done(p);
});
