// Two chats side by side in Chromium against the fake host's scripted
// turns, on Playwright's clock: each pane streams its own turn, a question
// is answered in the right pane, the divider moves, and a narrow window
// shows the panes as tabs.
import { test } from "node:test";
import assert from "node:assert/strict";
import { action, ask, stepMessage } from "../../../tests/fakes/web-host/turns/turns.mjs";
import { axe, CHAT, chatPages, done, OTHER, run, shot } from "./chatPage.mjs";

const chatPage = chatPages();
const MAIN = "Chat: Star Hopper";
const BESIDE = "Chat: Cave Diver";

const mainTurn = {
  steps: [
    { at: 400, message: stepMessage("m-s1", action("c1", "Read", "running", { detail: '{"file":"res://player.gd"}' })) },
    { at: 600, message: stepMessage("m-s1", action("c1", "Read", "done", { detail: '{"file":"res://player.gd"}' })) },
    { at: 2000, message: { id: "m-a1", role: "assistant", content: "The player jumps higher now." } },
    { at: 2100, result: { assistantText: "The player jumps higher now." } },
  ],
};
const besideTurn = {
  steps: [
    { at: 300, message: stepMessage("b-s1", action("c9", "Read", "running", { detail: '{"file":"res://cave.tscn"}' })) },
    { at: 400, message: stepMessage("b-s1", action("c9", "Read", "done", { detail: '{"file":"res://cave.tscn"}' })) },
    { at: 500, message: { id: "b-q1", role: "assistant", content: ask("r9", [{ key: "level", question: "Which cave opens first?", options: [{ label: "Crystal (recommended)" }, { label: "Lava" }] }]) } },
    { at: 500, waitAnswer: true },
    { at: 800, message: { id: "b-a1", role: "assistant", content: "The lava cave opens first." } },
    { at: 900, result: { assistantText: "The lava cave opens first." } },
  ],
};

const snapshotsOf = (p, chatId) => p.calls("app_snapshot").then((l) => l.filter((a) => a.chatId === chatId));

test("two chats side by side each stream their own turn; the right pane's question is answered there", async () => {
  const p = await chatPage({ scripts: [mainTurn], otherScripts: { [OTHER]: [besideTurn] } });
  const { page } = p;
  // Split sits in the title bar, not in the chat.
  await page.getByRole("region", { name: MAIN }).getByRole("textbox", { name: "Message" }).waitFor();
  assert.equal(await page.getByRole("region", { name: MAIN }).getByRole("button", { name: "Split" }).count(), 0);
  await page.getByRole("banner").getByRole("button", { name: "Split", exact: true }).click();
  const picker = page.getByRole("region", { name: "Pick a chat" });
  await picker.getByText("Pick the chat to show beside this one. Ctrl+click a chat in the list does the same.").waitFor();
  // The other chats, not the main one.
  assert.equal(await picker.locator(".zb-pick-row").count(), 6);
  assert.equal(await picker.getByRole("button", { name: /Star Hopper/ }).count(), 0);
  await picker.getByRole("button", { name: /Cave Diver/ }).click();
  const main = page.getByRole("region", { name: MAIN });
  const beside = page.getByRole("region", { name: BESIDE });
  await beside.waitFor();
  assert.deepEqual(await p.calls("chat_messages"), [{ chatId: OTHER }]);
  // Picking moved the focus into the beside pane's box.
  await page.waitForFunction(() => document.activeElement?.closest('[data-pane="2"]') !== null && document.activeElement?.tagName === "TEXTAREA");

  const mainBox = main.getByRole("textbox", { name: "Message" });
  const besideBox = beside.getByRole("textbox", { name: "Message" });
  await mainBox.fill("Make the player jump higher");
  await mainBox.press("Enter");
  await besideBox.fill("Add a second cave");
  await besideBox.press("Enter");
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("send_director_message").length === 2);
  const sends = await p.calls("send_director_message");
  assert.deepEqual(
    sends.map((s) => [s.chatId, s.message]),
    [
      [CHAT, "Make the player jump higher"],
      [OTHER, "Add a second cave"],
    ],
  );

  // Each pane shows its own steps and nothing of the other's.
  await run(page, 700);
  await main.locator(".zb-steps", { hasText: "Read player.gd" }).waitFor();
  await beside.locator(".zb-steps", { hasText: "Read cave.tscn" }).waitFor();
  assert.equal(await main.getByText("cave.tscn").count(), 0);
  assert.equal(await beside.getByText("player.gd").count(), 0);
  // Both chats were polled with reads of their own tail.
  for (const id of [CHAT, OTHER]) assert.ok((await snapshotsOf(p, id)).some((a) => a.messagesAfter && a.chatsOnly), `turn reads of ${id}`);

  // The question shows in the right pane only and is answered there.
  const card = beside.getByRole("region", { name: "Zembrook asks" });
  await card.getByText("Which cave opens first?").waitFor();
  assert.equal(await main.getByRole("region", { name: "Zembrook asks" }).count(), 0);
  await shot(page, "chat-split");
  assert.deepEqual(await axe(page), []);
  await besideBox.press("2");
  await besideBox.press("Control+Enter");
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("answer_director_ask").length === 1);
  const [answer] = await p.calls("answer_director_ask");
  assert.deepEqual(answer, { operationId: "00000000-0000-4000-8000-000000000002", answers: { level: "Lava" }, requestId: "r9" });

  await run(page, 1500);
  await beside.getByText("The lava cave opens first.").waitFor();
  await main.getByText("The player jumps higher now.").waitFor();
  await beside.getByRole("button", { name: "Send" }).waitFor();
  await main.getByRole("button", { name: "Send" }).waitFor();
  // Both ended on screen: no notice, neither waits for review.
  assert.equal(await page.getByRole("region", { name: "Notifications" }).getByText(/finished/).count(), 0);
  assert.equal(await page.getByRole("region", { name: "Ready for review" }).count(), 0);
  await done(p);
});

test("the divider moves by drag and keys within 30 to 70 %; panes swap, take the keys and close", async () => {
  const p = await chatPage();
  const { page } = p;
  // Ctrl+click in the sidebar opens a chat beside.
  await page.locator(".zb-sidebar").getByRole("button", { name: /^Cave Diver/ }).click({ modifiers: ["Control"] });
  const divider = page.getByRole("separator", { name: "Resize the two chats" });
  await divider.waitFor();
  const share = () =>
    page.evaluate(() => {
      const row = document.querySelector(".zb-split-row").getBoundingClientRect().width;
      return Math.round((document.querySelector('[data-pane="1"]').getBoundingClientRect().width / row) * 100);
    });
  assert.equal(await divider.getAttribute("aria-valuenow"), "50");
  assert.equal(await share(), 50);
  await divider.focus();
  await divider.press("ArrowLeft");
  assert.equal(await divider.getAttribute("aria-valuenow"), "45");
  assert.equal(await share(), 45);
  for (let i = 0; i < 5; i++) await divider.press("ArrowLeft");
  assert.equal(await divider.getAttribute("aria-valuenow"), "30");
  // A drag past the right limit stops at 70 %.
  const box = await divider.boundingBox();
  await page.mouse.move(box.x + 3, box.y + 100);
  await page.mouse.down();
  await page.mouse.move(1150, box.y + 100, { steps: 4 });
  await page.mouse.up();
  assert.equal(await divider.getAttribute("aria-valuenow"), "70");
  assert.equal(await share(), 70);
  await divider.dblclick();
  assert.equal(await divider.getAttribute("aria-valuenow"), "50");

  // Ctrl+2 and Ctrl+1 move between the panes' message boxes.
  const focused = () => page.evaluate(() => (document.activeElement?.tagName === "TEXTAREA" ? document.activeElement.closest("[data-pane]")?.getAttribute("data-pane") : null));
  await page.keyboard.press("Control+2");
  await page.waitForFunction(() => document.activeElement?.closest('[data-pane="2"]') && document.activeElement.tagName === "TEXTAREA");
  await page.keyboard.press("Control+1");
  assert.equal(await focused(), "1");

  // The beside chat becomes the main one; the main one moves beside.
  await page.getByRole("region", { name: BESIDE }).getByRole("button", { name: "Make this the main chat" }).click();
  await page.locator('[data-pane="1"]').getByRole("region", { name: BESIDE }).waitFor();
  await page.locator('[data-pane="2"]').getByRole("region", { name: MAIN }).waitFor();
  // Not while a dialog holds the focus.
  await page.keyboard.press("Control+,");
  const dialog = page.getByRole("dialog");
  await dialog.waitFor();
  await page.keyboard.press("Control+\\");
  await page.keyboard.press("Control+1");
  assert.ok(await dialog.isVisible());
  // (The dialog hides the page from the accessibility tree, so by class.)
  assert.equal(await page.locator(".zb-divider").count(), 1);
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  // Ctrl+\ closes the beside pane; Split is offered again.
  await page.keyboard.press("Control+\\");
  await page.getByRole("button", { name: "Split", exact: true }).waitFor();
  assert.equal(await divider.count(), 0);
  assert.equal(await page.getByRole("region", { name: MAIN }).count(), 0);

  // Ctrl+click in the Chats list opens beside too.
  await page.getByRole("button", { name: "Chats", exact: true }).click();
  await page.getByRole("button", { name: /Tiny Farm/ }).first().click({ modifiers: ["Control"] });
  await page.locator('[data-pane="2"]').getByRole("region", { name: "Chat: Tiny Farm" }).waitFor();
  await page.locator('[data-pane="2"]').getByRole("button", { name: "Close" }).click();
  await divider.waitFor({ state: "detached" });
  await done(p);
});

test("a narrow window shows the two panes as tabs", async () => {
  const p = await chatPage({}, { size: { width: 520, height: 760 } });
  const { page } = p;
  await page.getByRole("button", { name: "Split", exact: true }).click();
  const tabs = page.getByRole("tablist", { name: "Chats side by side" });
  await tabs.waitFor();
  const [one, two] = [tabs.getByRole("tab").nth(0), tabs.getByRole("tab").nth(1)];
  assert.equal(await one.textContent(), "1  Star Hopper");
  assert.equal(await two.textContent(), "2  Pick a chat");
  assert.equal(await two.getAttribute("aria-selected"), "true");
  assert.equal(await page.getByRole("separator").count(), 0);
  await page.getByRole("tabpanel").getByRole("button", { name: /Moon Rally/ }).click();
  await page.getByRole("tabpanel").getByRole("region", { name: "Chat: Moon Rally" }).waitFor();
  assert.equal(await two.textContent(), "2  Moon Rally");
  await shot(page, "chat-split-tabs");
  assert.deepEqual(await axe(page), []);
  // Ctrl+1 shows the main pane's tab and focuses its box; arrows switch tabs.
  await page.keyboard.press("Control+1");
  await page.getByRole("tabpanel").getByRole("region", { name: MAIN }).waitFor();
  assert.equal(await one.getAttribute("aria-selected"), "true");
  await page.waitForFunction(() => document.activeElement?.closest('[data-pane="1"]') && document.activeElement.tagName === "TEXTAREA");
  await one.focus();
  await one.press("ArrowRight");
  assert.equal(await two.getAttribute("aria-selected"), "true");
  await page.getByRole("tabpanel").getByRole("region", { name: "Chat: Moon Rally" }).waitFor();
  await done(p);
});

test("a narrow title bar folds its labels into glyphs; each button keeps its name and tooltip", async () => {
  const p = await chatPage({});
  const { page } = p;
  const bar = page.getByRole("banner");
  const named = (name) => bar.getByRole("button", { name, exact: true });
  // The back control, the editor control, the chat list, the split control.
  const labelled = [
    ["Home", "Home"],
    ["Open editor", "Open the Godot editor with this chat in its dock"],
    ["Chats", "Chats"],
    ["Split", "Split"],
  ];
  const labelWidth = (name) => named(name).locator(".zb-title-label").evaluate((el) => el.getBoundingClientRect().width);
  for (const [name] of labelled) assert.ok((await labelWidth(name)) > 1, `${name} shows its label`);
  await page.setViewportSize({ width: 600, height: 760 });
  await page.waitForFunction(() => document.querySelector(".zb-titlebar")?.hasAttribute("data-folded"));
  for (const [name, tip] of labelled) {
    const button = named(name);
    assert.equal(await labelWidth(name), 1, `${name} folds its label`);
    assert.ok(await button.locator(".zb-title-glyph").isVisible(), `${name} shows its glyph`);
    assert.equal(await button.getAttribute("title"), tip);
  }
  assert.equal(await named("Settings").count(), 1);
  // Wide again, the labels come back.
  await page.setViewportSize({ width: 1200, height: 760 });
  await page.waitForFunction(() => !document.querySelector(".zb-titlebar")?.hasAttribute("data-folded"));
  assert.ok((await labelWidth("Split")) > 1);
  await done(p);
});
