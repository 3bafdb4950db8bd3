// The chat's model picker, context ring and hand-off, and what a turn did
// to the files (receipt, review pane, hunk reverts) in Chromium against the
// fake host's scripted turns, on Playwright's clock.
import { test } from "node:test";
import assert from "node:assert/strict";
import { CHATS } from "../../../tests/fakes/web-host/scenarios.mjs";
import { axe, callsOf, CHAT, chatPages, done, run, shot, waitCalls } from "./chatPage.mjs";

const chatPage = chatPages();

const claude = {
  value: {
    installed: true,
    signedIn: true,
    models: [
      { id: "default", label: "Default", isDefault: true, effortLevels: ["low", "high"], resolvedModel: "Opus 4.5" },
      { id: "claude-sonnet-4-5", label: "Sonnet 4.5", isDefault: false, effortLevels: [] },
    ],
  },
};

test("a refused model pick is put back and said; an accepted one stays, is reported and remembered", async () => {
  const p = await chatPage({ table: { claude_code_status: claude }, state: { refuse: { set_chat_model: "chat_model_key_invalid: the program refused it" } } });
  const { page } = p;
  const pill = page.getByRole("button", { name: /^Model: / });
  await run(page, 50);
  await page.getByRole("button", { name: "Model: Opus 4.5 · Default" }).waitFor();
  await pill.click();
  const picker = page.getByRole("dialog", { name: "Model" });
  // The chat's row is Claude Code's default, so its tab opens first.
  assert.equal(await picker.getByRole("tab", { name: "Claude" }).getAttribute("aria-selected"), "true");
  await picker.getByRole("button", { name: /Sonnet 4\.5/ }).click();
  await page.getByText("The model couldn't be changed: the program refused it").waitFor();
  await page.getByRole("button", { name: "Model: Opus 4.5 · Default" }).waitFor();
  assert.deepEqual(await callsOf(page, "set_chat_model"), [{ chatId: CHAT, modelKey: "claude-code:claude-sonnet-4-5", reasoningEffort: null }]);
  assert.equal(await page.evaluate(() => localStorage.getItem("zembrook.modelPicker.recent")), null);

  await page.evaluate(() => (window.__ZEMBROOK_FAKE_TURNS__.state.refuse = {}));
  await pill.click();
  await page.getByRole("dialog", { name: "Model" }).getByRole("searchbox", { name: "Search models" }).fill("sonnet");
  await page.getByRole("dialog", { name: "Model" }).getByRole("button", { name: /Sonnet 4\.5/ }).click();
  await page.getByRole("button", { name: "Model: Sonnet 4.5" }).waitFor();
  await waitCalls(page, "report_unsigned_desktop_event", 1);
  const events = (await callsOf(page, "report_unsigned_desktop_event")).filter((e) => e.eventName === "desktop.model_picked");
  assert.deepEqual(events, [{ eventName: "desktop.model_picked", metadata: { source: "claude-code" } }]);
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem("zembrook.modelPicker.recent"))), [{ source: "claude-code", key: "claude-code:claude-sonnet-4-5" }]);
  // The chat was read again and holds the choice.
  assert.equal(await page.evaluate((id) => window.__ZEMBROOK_FAKE_TURNS__.state.chats.find((c) => c.id === id).modelKey, CHAT), "claude-code:claude-sonnet-4-5");
  await pill.click();
  await shot(page, "chat-model-picker");
  assert.deepEqual(await axe(page), []);
  await page.keyboard.press("Escape");
  assert.equal(await page.getByRole("dialog", { name: "Model" }).count(), 0);
  await done(p);
});

const handoffTurn = (path) => ({
  steps: [
    { at: 300, message: { id: "h1", role: "assistant", content: "HANDOFF.md is written." } },
    { at: 400, result: { assistantText: "HANDOFF.md is written." } },
  ],
  changes: { turn: "t-handoff", messageId: "h1", files: [{ path, change: "added", now: "asLeft", revertible: true, by: [""], over: [], added: 12 }] },
});
const longChat = (model) => ({
  chats: CHATS.map((c, i) => (i === 0 ? { ...c, modelKey: model, reasoningEffort: null } : c)),
  state: { usage: { [CHAT]: { usedTokens: 160_000, windowTokens: 200_000 } } },
});

test("continue in a new chat: the hand-off note opens a continued chat with the model and the reading line", async () => {
  const p = await chatPage({ ...longChat("plan:auto"), scripts: [handoffTurn("HANDOFF.md")] });
  const { page } = p;
  await run(page, 50);
  const line = page.locator(".zb-long-chat");
  await line.getByText("This chat is getting long").waitFor();
  await page.getByRole("button", { name: "Context window: 80% · This chat is getting long" }).waitFor();
  await shot(page, "chat-context-long");
  await line.getByRole("button", { name: "Continue in a new chat" }).click();
  await page.locator(".zb-user", { hasText: "Write a hand-off note for a new chat" }).waitFor();
  const [sent] = await callsOf(page, "send_director_message");
  assert.match(sent.message, /^Write HANDOFF\.md at the game's root/);
  assert.equal(sent.turnKind ?? null, null);
  await run(page, 1500);
  await waitCalls(page, "create_chat", 1);
  assert.deepEqual(await callsOf(page, "create_chat"), [{ title: "Star Hopper (continued)", folderPath: CHATS[0].folderPath }]);
  const made = await page.evaluate(() => window.__ZEMBROOK_FAKE_TURNS__.state.chats.at(-1).id);
  assert.deepEqual((await callsOf(page, "set_chat_model")).at(-1), { chatId: made, modelKey: "plan:auto", reasoningEffort: null });
  await page.getByRole("heading", { name: "Star Hopper (continued)" }).waitFor();
  assert.equal(await page.getByRole("textbox", { name: "Message" }).inputValue(), "Read HANDOFF.md, where the last chat left off, and continue from there.");
  await done(p);
});

test("continue in a new chat: no hand-off note, no new chat", async () => {
  const p = await chatPage({ ...longChat(null), scripts: [handoffTurn("scripts/player.gd")] });
  const { page } = p;
  await run(page, 50);
  await page.getByRole("button", { name: /^Context window: 80%/ }).click();
  await page.getByRole("dialog", { name: "Context window" }).getByText("160K of 200K tokens").waitFor();
  await page.getByRole("dialog", { name: "Context window" }).getByRole("button", { name: "Continue in a new chat" }).click();
  await run(page, 1500);
  await page.getByText("No hand-off note was written, so no new chat was opened.").waitFor();
  assert.deepEqual(await callsOf(page, "create_chat"), []);
  await done(p);
});

const beforeText = ["extends CharacterBody2D", "", "func _physics_process(delta):", "\tvelocity.y += 9", "\tmove_and_slide()", "", "func jump():", "\tvelocity.y = -300", ""].join("\n");
const afterText = ["extends CharacterBody2D", "", "func _physics_process(delta):", "\tvelocity.y += 9", "\tmove_and_slide()", "", "func jump():", "\tvelocity.y = -600", "\tjumps += 1", ""].join("\n");
const reviewed = {
  messages: [
    { id: "u1", role: "user", content: "Make the player jump higher" },
    { id: "a1", role: "assistant", content: "## Jump is **higher** now\n\nThe player jumps twice as high." },
  ],
  turnFiles: [
    {
      turn: "t-1",
      messageId: "a1",
      files: [
        { path: "scripts/player.gd", change: "modified", now: "asLeft", revertible: true, by: [""], over: [], added: 2, removed: 1 },
        { path: "art/logo.png", change: "added", now: "asLeft", revertible: true, by: [""], over: [] },
      ],
      versions: { "scripts/player.gd": { before: beforeText, after: afterText }, "art/logo.png": { before: null, after: null, unreadable: ["binary"] } },
    },
  ],
};

test("a reply's receipt lists its files with diffs; the review pane reverts a hunk, says a refused one, and sends comments", async () => {
  const p = await chatPage({ ...reviewed, state: { refuse: { revert_turn_file_hunk: "turn_file_hunk_moved" } } });
  const { page } = p;
  await run(page, 50);
  const receipt = page.getByRole("group", { name: "Changed 2 files" });
  // The head sums the turn's lines; the file row says its own.
  await receipt.locator(".zb-row").first().getByText("+2").waitFor();
  await receipt.locator(".zb-row").first().getByText("−1").waitFor();
  // The modified file's diff is preloaded for its symbol names.
  await receipt.getByText("jump").waitFor();
  await receipt.getByRole("button", { name: "Show the changes of scripts/player.gd" }).click();
  await receipt.getByText("+\tjumps += 1").waitFor();
  await receipt.getByRole("button", { name: "Show the changes of art/logo.png" }).click();
  await receipt.getByText("Binary file: no text diff.").waitFor();
  await shot(page, "chat-receipt");
  assert.deepEqual(await axe(page), []);

  await receipt.getByRole("button", { name: "Review changes" }).click();
  const pane = page.getByRole("region", { name: "Review changes" });
  await pane.getByText("@@ -5,4 +5,5 @@").waitFor();
  const revert = pane.getByRole("button", { name: "Revert @@ -5,4 +5,5 @@ in scripts/player.gd" });
  await revert.click();
  await pane.getByText("That change isn't in the file as it stands: it was reverted or edited since. Revert file puts the whole file back.").waitFor();
  assert.equal(await pane.getByText("Reverted", { exact: true }).count(), 0);
  await page.evaluate(() => (window.__ZEMBROOK_FAKE_TURNS__.state.refuse = {}));
  await revert.click();
  await pane.getByText("Reverted", { exact: true }).waitFor();
  const hunk = (await callsOf(page, "revert_turn_file_hunk")).at(-1);
  assert.deepEqual(hunk, {
    chatId: CHAT,
    turn: "t-1",
    path: "scripts/player.gd",
    afterStart: 5,
    afterLines: ["\tmove_and_slide()", "", "func jump():", "\tvelocity.y = -600", "\tjumps += 1"],
    beforeLines: ["\tmove_and_slide()", "", "func jump():", "\tvelocity.y = -300"],
  });

  // A comment on the new line 9, sent back as one message.
  await pane.getByRole("button", { name: "Comment on line 9 of scripts/player.gd" }).click();
  await pane.getByRole("button", { name: "Save" }).click();
  await pane.getByText("Write the comment first.").waitFor();
  await pane.getByRole("textbox", { name: "What should change here?" }).fill("Cap it at two jumps");
  await pane.getByRole("button", { name: "Save" }).click();
  await shot(page, "chat-review");
  assert.deepEqual(await axe(page), []);
  await pane.getByRole("button", { name: "Send to Zembrook" }).click();
  await waitCalls(page, "send_director_message", 1);
  const [sent] = await callsOf(page, "send_director_message");
  assert.equal(sent.message, "Review comments on the changes. Address each one:\n\nres://scripts/player.gd:9\n> \tjumps += 1\nCap it at two jumps");
  await run(page, 200);
  await done(p);
});

test("Revert this turn on the newest reply undoes it and offers Redo; Ctrl+Shift+R opens the review pane", async () => {
  const p = await chatPage(reviewed);
  const { page } = p;
  await run(page, 50);
  const receipt = page.getByRole("group", { name: "Changed 2 files" });
  await receipt.getByRole("button", { name: "Revert this turn" }).click();
  await waitCalls(page, "undo_last_reply", 1);
  await page.getByRole("group", { name: "Reverted · 2 files" }).getByRole("button", { name: "Redo" }).waitFor();
  await page.getByRole("textbox", { name: "Message" }).press("Control+Shift+R");
  await page.getByRole("region", { name: "Review changes" }).getByRole("heading", { name: "scripts/player.gd" }).waitFor();
  await done(p);
});

test("the Chats list by keys: search, move, rename with F2, pin, delete with Del, Esc closes", async () => {
  const p = await chatPage({});
  const { page } = p;
  await run(page, 50);
  const pill = page.getByRole("banner").getByRole("button", { name: "Chats", exact: true });
  await pill.click();
  const list = page.getByRole("dialog", { name: "Chats" });
  const search = list.getByRole("searchbox", { name: "Search chats" });
  await search.fill("zzz");
  await list.getByText("No chat titles hold “zzz”.").waitFor();
  await search.fill("cave");
  await list.getByRole("button", { name: /^Cave Diver/ }).waitFor();
  assert.equal(await list.locator(".zb-chat-open").count(), 1);
  await search.fill("");
  await search.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  const focused = () => page.evaluate(() => document.activeElement?.querySelector(".zb-chat-title")?.textContent ?? null);
  assert.equal(await focused(), "Cave Diver");
  // F2 renames: an empty title is refused before any call; Enter saves.
  await page.keyboard.press("F2");
  const box = list.getByRole("textbox", { name: "Rename Cave Diver" });
  await box.fill(" ");
  await box.press("Enter");
  await list.getByText("Title must be 1 to 160 characters.").waitFor();
  assert.deepEqual(await callsOf(page, "rename_chat"), []);
  await list.getByRole("button", { name: /^Cave Diver/ }).focus();
  await page.keyboard.press("F2");
  await list.getByRole("textbox", { name: "Rename Cave Diver" }).fill("Cave Diver II");
  await page.keyboard.press("Enter");
  await run(page, 50);
  await list.getByRole("button", { name: /^Cave Diver II/ }).waitFor();
  assert.deepEqual(await callsOf(page, "rename_chat"), [{ chatId: CHATS[1].id, title: "Cave Diver II" }]);
  // Pinning puts the chat first.
  await list.getByRole("button", { name: "Pin: Lava Run" }).click();
  await list.getByRole("button", { name: "Unpin: Lava Run" }).waitFor();
  assert.equal(await list.locator(".zb-chat-title").first().textContent(), "Lava Run");
  await shot(page, "chat-list");
  assert.deepEqual(await axe(page), []);
  // Del asks first, then deletes and the list is read again.
  await list.getByRole("button", { name: /^Tiny Farm/ }).focus();
  await page.keyboard.press("Delete");
  const confirm = page.getByRole("dialog", { name: "Delete “Tiny Farm”?" });
  await confirm.getByText("Its messages are deleted from this computer. The project's files stay as they are.").waitFor();
  await confirm.getByRole("button", { name: "Delete" }).click();
  await confirm.waitFor({ state: "detached" });
  assert.deepEqual(await callsOf(page, "delete_chats"), [{ chatIds: [CHATS[2].id] }]);
  await pill.click();
  assert.equal(await page.getByRole("dialog", { name: "Chats" }).getByRole("button", { name: /^Tiny Farm/ }).count(), 0);
  await page.keyboard.press("Escape");
  assert.equal(await page.getByRole("dialog", { name: "Chats" }).count(), 0);
  await done(p);
});

test("the sidebar by keys: a chat elsewhere asks, Space peeks, an option answers it", async () => {
  const OTHER = CHATS[1].id;
  const asking = {
    steps: [
      { at: 100, message: { id: "q9", role: "assistant", content: `ZEMBROOK_ASK:${JSON.stringify({ requestId: "r9", questions: [{ key: "boss", question: "Which boss comes first?", options: [{ label: "Dragon" }, { label: "Troll" }] }] })}` } },
      { at: 100, waitAnswer: true },
      { at: 200, result: { assistantText: "" } },
    ],
  };
  const p = await chatPage({ otherScripts: { [OTHER]: [asking] } });
  const { page } = p;
  // A turn started elsewhere; its send stays open until the answer.
  await page.evaluate((id) => {
    void window.__ZEMBROOK_FAKE_TURNS__.send({ chatId: id, message: "Add a boss", operationId: "00000000-0000-4000-8000-000000000099" });
  }, OTHER);
  await run(page, 400);
  const side = page.getByRole("navigation", { name: "All chats" });
  const row = side.getByRole("button", { name: /^Cave Diver/ });
  await row.focus();
  await page.keyboard.press("Space");
  const peek = side.getByRole("dialog", { name: "Peek at Cave Diver" });
  await peek.getByText("Which boss comes first?").waitFor();
  await shot(page, "chat-sidebar-peek");
  assert.deepEqual(await axe(page), []);
  await peek.getByRole("button", { name: "Troll" }).click();
  await waitCalls(page, "answer_director_ask", 1);
  assert.deepEqual(await callsOf(page, "answer_director_ask"), [{ operationId: "00000000-0000-4000-8000-000000000099", answers: { boss: "Troll" }, requestId: "r9" }]);
  assert.equal(await peek.count(), 0);
  // Arrow keys move between rows; Home and End go to the ends.
  await row.focus();
  await page.keyboard.press("End");
  const last = await page.evaluate(() => document.activeElement?.querySelector(".zb-side-title")?.textContent);
  await page.keyboard.press("Home");
  const first = await page.evaluate(() => document.activeElement?.querySelector(".zb-side-title")?.textContent);
  assert.notEqual(first, last);
  await done(p);
});
