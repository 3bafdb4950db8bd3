// Questions in Chromium against the fake host's scripted turns: the pager
// keeps what was typed for each question, Ctrl+Enter sends the typed text
// as an answer, and allowing every edit also sets the chat's mode.
import { test } from "node:test";
import assert from "node:assert/strict";
import { ask } from "../../../tests/fakes/web-host/turns/turns.mjs";
import { CHAT, chatPages, done, run, waitCalls } from "./chatPage.mjs";

const chatPage = chatPages();
const asking = (line) => ({
  steps: [
    { at: 400, message: { id: "q1", role: "assistant", content: line } },
    { at: 400, waitAnswer: true },
    { at: 500, result: { assistantText: "Done." } },
  ],
});

test("typed answers stay with their question across Page Up and Page Down; Ctrl+Enter sends them all", async () => {
  const line = ask("r2", [
    { key: "size", question: "How big?", options: [{ label: "Small (recommended)" }, { label: "Large" }] },
    { key: "color", question: "Which color?", options: [{ label: "Red" }, { label: "Blue" }] },
  ]);
  const p = await chatPage({ scripts: [asking(line)] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Make a boss");
  await box.press("Enter");
  await run(page, 1000);
  const card = page.getByRole("region", { name: "Zembrook asks" });
  await card.getByText("Question 1 of 2").waitFor();
  // Typing switches the first question to its own answer.
  await box.fill("Huge");
  await card.getByRole("radio", { name: /your answer below/ }).and(page.locator("[aria-checked=true]")).waitFor();
  await box.press("PageDown");
  await card.getByText("Which color?").waitFor();
  assert.equal(await box.inputValue(), "");
  await box.press("PageUp");
  await card.getByText("How big?").waitFor();
  assert.equal(await box.inputValue(), "Huge");
  // Ctrl+Enter with text in the box answers; it does not go into the turn.
  await box.press("Control+Enter");
  await waitCalls(page, "answer_director_ask", 1);
  const [answer] = await p.calls("answer_director_ask");
  assert.deepEqual(answer.answers, { size: "Huge", color: "Red" });
  assert.deepEqual(await p.calls("message_director_subagent"), []);
  assert.equal(await box.inputValue(), "");
  await done(p);
});

test("a permission card shows its diff; allowing every edit also sets the chat to edits", async () => {
  const detail = "--- a/player.gd\n+++ b/player.gd\n@@ -1 +1 @@\n-var speed = 1\n+var speed = 2";
  const line = ask("perm", [{ key: "permission", question: "May Zembrook edit player.gd?", detail, options: [{ label: "Allow once" }, { label: "Allow all edits in this chat" }, { label: "Deny" }] }]);
  const p = await chatPage({ scripts: [asking(line)] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Speed up the player");
  await box.press("Enter");
  await run(page, 1000);
  const card = page.getByRole("region", { name: "Zembrook asks" });
  await card.getByText("May Zembrook edit player.gd?").waitFor();
  // The edit's diff marks its added and removed lines.
  assert.equal((await card.locator(".zb-diff-add").innerText()).trim(), "+var speed = 2");
  assert.equal((await card.locator(".zb-diff-del").innerText()).trim(), "-var speed = 1");
  await box.press("2");
  await waitCalls(page, "set_chat_permission_mode", 1);
  const [answer] = await p.calls("answer_director_ask");
  assert.deepEqual(answer.answers, { permission: "Allow all edits in this chat" });
  const [mode] = await p.calls("set_chat_permission_mode");
  assert.equal(mode.permissionMode, "edits");
  await done(p);
});

test("a question answered in another page of the program shows answered here and its card goes", async () => {
  const line = ask("r3", [{ key: "color", question: "Which color?", options: [{ label: "Red" }, { label: "Blue" }] }]);
  const p = await chatPage({ scripts: [asking(line)] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Paint the bat");
  await box.press("Enter");
  await run(page, 1000);
  const card = page.getByRole("region", { name: "Zembrook asks" });
  await card.waitFor();
  // The other page stores its answers; this one hears of it through storage.
  await page.evaluate((chat) => {
    const key = `zembrook.ask-answers:local:${chat}`;
    localStorage.setItem(key, JSON.stringify({ q1: { color: "Blue" } }));
    window.dispatchEvent(new StorageEvent("storage", { key }));
  }, CHAT);
  await card.waitFor({ state: "detached" });
  await page.locator(".zb-ask-row", { hasText: "Answered" }).getByText("Blue").waitFor();
  assert.deepEqual(await p.calls("answer_director_ask"), []);
  await done(p);
});

test("text sent with Enter while a question is open answers the question on screen", async () => {
  const line = ask("r4", [
    { key: "size", question: "How big?", options: [{ label: "Small (recommended)" }, { label: "Large" }] },
    { key: "color", question: "Which color?", options: [{ label: "Red" }, { label: "Blue" }] },
  ]);
  const p = await chatPage({ scripts: [asking(line)] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Make a slime");
  await box.press("Enter");
  await run(page, 1000);
  const card = page.getByRole("region", { name: "Zembrook asks" });
  await card.getByText("Question 1 of 2").waitFor();
  await card.getByRole("button", { name: "Next question" }).click();
  await card.getByText("Which color?").waitFor();
  await box.fill("Green");
  await box.press("Enter");
  await waitCalls(page, "answer_director_ask", 1);
  const [answer] = await p.calls("answer_director_ask");
  assert.deepEqual(answer.answers, { size: "Small", color: "Green" });
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("report_unsigned_desktop_event").some((e) => e.eventName === "desktop.question_card_answered"));
  const [event] = (await p.calls("report_unsigned_desktop_event")).filter((e) => e.eventName === "desktop.question_card_answered");
  assert.deepEqual(event.metadata, { kind: "typed_instead", questions: 2 });
  await done(p);
});
