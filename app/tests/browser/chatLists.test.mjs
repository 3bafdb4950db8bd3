// The chat sidebar while other chats run turns elsewhere, and pressed system
// notifications, in Chromium against the fake host's scripted turns on
// Playwright's clock.
import { test } from "node:test";
import assert from "node:assert/strict";
import { axe, callsOf, CHAT, chatPages, done, OTHER, run, shot } from "./chatPage.mjs";

const chatPage = chatPages();
const OP = "00000000-0000-4000-8000-000000000099";

test("a chat elsewhere moves under Working, then Needs input when it asks, then Ready for review; Mark as read puts it back", async () => {
  const script = {
    steps: [
      { at: 100, message: { id: "s1", action: { callId: "c1", tool: "zembrook_edit", status: "running" } } },
      { at: 2000, message: { id: "q9", role: "assistant", content: `ZEMBROOK_ASK:${JSON.stringify({ requestId: "r9", questions: [{ key: "boss", question: "Which boss comes first?", options: [{ label: "Dragon" }, { label: "Troll" }] }] })}` } },
      { at: 2000, waitAnswer: true },
      { at: 2100, result: { assistantText: "The troll guards the bridge." } },
    ],
  };
  const p = await chatPage({ otherScripts: { [OTHER]: [script] }, state: { agents: { [OTHER]: 2 }, askingAgents: { [OTHER]: "Artist" } } });
  const { page } = p;
  const side = page.getByRole("navigation", { name: "All chats" });
  const group = (name) => side.getByRole("region", { name });
  const row = (name) => group(name).getByRole("button", { name: /^Cave Diver/ });
  const listReads = async () => (await callsOf(page, "app_snapshot")).filter((a) => a.chatsOnly && !a.messagesAfter).length;
  const before = await listReads();
  // A turn started in another page of the program.
  await page.evaluate(([id, op]) => void window.__ZEMBROOK_FAKE_TURNS__.send({ chatId: id, message: "Add a boss", operationId: op }), [OTHER, OP]);
  await run(page, 399);
  assert.equal(await listReads(), before, "the list waits 300 ms after the output");
  await run(page, 1);
  await row("Working").waitFor();
  assert.match(await row("Working").innerText(), /2 agents/);
  await run(page, 1000);
  assert.match(await row("Working").locator(".zb-side-when").innerText(), /^0:01$/);
  await shot(page, "chat-sidebar-working");
  // The question: one read 300 ms after it streamed, and a notice naming the agent.
  await run(page, 900);
  await row("Needs input").waitFor();
  await page.getByRole("status").filter({ hasText: "Artist in Cave Diver needs input" }).waitFor();
  // Only the list travels for the other chat: never its messages.
  assert.ok((await callsOf(page, "app_snapshot")).every((a) => a.chatId === CHAT || a.chatId === null), "only the shown chat is read");
  assert.ok((await listReads()) - before <= 3, "one read per burst of output");
  // Answered elsewhere; the turn ends without more output: the live watch finds it.
  await page.evaluate((op) => window.__ZEMBROOK_FAKE_TURNS__.answer({ operationId: op, answers: { boss: "Troll" }, requestId: "r9" }), OP);
  await run(page, 100 + 1500 + 300);
  await row("Ready for review").waitFor();
  await side.getByRole("button", { name: "Actions for Cave Diver" }).click();
  await page.getByRole("menuitem", { name: "Mark as read" }).click();
  await row("Earlier").waitFor();
  await side.getByRole("button", { name: "Actions for Cave Diver" }).click();
  await page.getByRole("menuitem", { name: "Mark as unread" }).waitFor();
  assert.deepEqual(await axe(page), []);
  await page.keyboard.press("Escape");
  // F2 on a row renames it in place.
  await row("Earlier").focus();
  await page.keyboard.press("F2");
  await side.getByRole("textbox", { name: "Rename Cave Diver" }).fill("Boss rush");
  await page.keyboard.press("Enter");
  await group("Earlier").getByRole("button", { name: /^Boss rush/ }).waitFor();
  assert.deepEqual(await callsOf(page, "rename_chat"), [{ chatId: OTHER, title: "Boss rush" }]);
  // Hovering a row offers Archive.
  const renamed = group("Earlier").getByRole("button", { name: /^Boss rush/ });
  await renamed.hover();
  await side.getByRole("button", { name: "Archive: Boss rush" }).click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("set_chat_archived").length === 1);
  assert.deepEqual(await callsOf(page, "set_chat_archived"), [{ chatId: OTHER, archived: true }]);
  await renamed.waitFor({ state: "detached" });
  // Nothing is asked while no other chat runs.
  const calls = (await callsOf(page, "live_turn_chat_ids")).length;
  await run(page, 10_000);
  assert.equal((await callsOf(page, "live_turn_chat_ids")).length, calls);
  await done(p);
});

test("a pressed system notification opens its chat only in the page of the host it names", async () => {
  const p = await chatPage();
  const { page } = p;
  const shown = () => page.locator("section.zb-chat").getAttribute("data-session");
  await page.evaluate((id) => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:open_chat", { chatId: id, page: "editor", play: false }), OTHER);
  await run(page, 100);
  assert.equal(await shown(), CHAT);
  await page.evaluate((id) => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:open_chat", { chatId: id, page: "window", play: false }), OTHER);
  await page.waitForFunction((id) => document.querySelector("section.zb-chat")?.getAttribute("data-session") === id, OTHER);
  const opened = (await callsOf(page, "report_unsigned_desktop_event")).filter((a) => a.eventName === "desktop.chat_opened");
  assert.deepEqual(opened, [{ eventName: "desktop.chat_opened", metadata: { chatId: OTHER, from: "notification" } }]);
  await done(p);
});

test("turns that end on screen ask only for the system notification, in its after-play words", async () => {
  const built = { steps: [{ at: 200, message: { id: "a1", role: "assistant", content: "Done.\n\nThe bats now **swoop**." } }, { at: 300, result: { assistantText: "Done.\n\nThe bats now **swoop**.", playWhenDone: { tryFirst: null } } }] };
  const failed = { steps: [{ at: 200, failure: "local_director_prompt_refused" }] };
  const p = await chatPage({ scripts: [built, failed], table: { chat_sounds_setting: { value: true }, notify_chat: { value: null } } });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  const notified = (n) => page.waitForFunction((k) => window.__ZEMBROOK_FAKE_HOST__.callsOf("notify_chat").length >= k, n);
  await box.fill("Make the bats swoop");
  await box.press("Enter");
  await run(page, 400);
  await notified(1);
  await box.fill("And make them louder");
  await box.press("Enter");
  await run(page, 400);
  await notified(2);
  assert.deepEqual(await callsOf(page, "notify_chat"), [
    { chatId: CHAT, title: "Star Hopper is ready", body: "The bats now swoop.", onScreen: true, kind: "build", playLabel: "Play" },
    { chatId: CHAT, title: "Star Hopper: the change failed", body: "The model provider refused this request. Rephrase the message, then send it.", onScreen: true, kind: "failed", playLabel: null },
  ]);
  // On screen: no notice in the page; the failed turn's low tone and the built one's high tone both played.
  assert.equal(await page.getByRole("region", { name: "Notifications" }).getByRole("button", { name: "Open" }).count(), 0);
  await page.waitForFunction(() => window.__TONES__ === 2);
  await done(p);
});
