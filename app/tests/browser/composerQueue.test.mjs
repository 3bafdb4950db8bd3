// The queue on the hosted models in Chromium against the fake host, on
// Playwright's clock: its header names the helper agents the turn waits
// for, "Send now" marks a message to go first when the turn ends (the
// hosted models take nothing into a running turn), and a send whose
// Asset Browser copy is pending says so.
import { test } from "node:test";
import assert from "node:assert/strict";
import { callsOf, CHAT, chatPages, done, run, waitCalls } from "./chatPage.mjs";
import { CHATS } from "../../../tests/fakes/web-host/scenarios.mjs";

const chatPage = chatPages();
const turn = (at, extra = {}) => ({ steps: [{ at, result: { assistantText: "", ...extra } }] });

test("on the hosted models Send now goes first when the turn ends; a pending Asset Browser copy is said", async () => {
  const pending = { stageResult: { ok: true, assetLibrary: { pending: true } } };
  const p = await chatPage({ scripts: [turn(3000), turn(200), turn(200, pending)], state: { agents: { [CHAT]: 2 } } });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Build a level");
  await box.press("Enter");
  await run(page, 400);
  for (const t of ["First", "Second"]) {
    await box.fill(t);
    await box.press("Enter");
  }
  const queue = page.getByRole("region", { name: "2 queued · sends when this turn ends" });
  await queue.getByText("2 queued · sends when the 2 background agents finish").waitFor();
  await page.locator(".zb-queue-row", { hasText: "Second" }).getByRole("button", { name: "Send now" }).click();
  // The queue keeps its order on screen; nothing goes into the running turn.
  assert.deepEqual(await page.locator(".zb-queue-text").allInnerTexts(), ["First", "Second"]);
  await run(page, 3000);
  await waitCalls(page, "send_director_message", 2);
  await run(page, 400);
  await waitCalls(page, "send_director_message", 3);
  await run(page, 400);
  await page.getByText("Saved in this game. The Asset Browser copy is still pending, so Zembrook will retry automatically.").waitFor();
  assert.deepEqual((await callsOf(page, "send_director_message")).map((s) => s.message), ["Build a level", "Second", "First"]);
  assert.deepEqual(await callsOf(page, "message_director_subagent"), []);
  await done(p);
});

test("other chats building this game: beside up to two, and Ask offered once three build", async () => {
  const folder = CHATS[0].folderPath;
  const same = CHATS.map((c, i) => (i > 0 && i < 4 ? { ...c, folderPath: folder } : c));
  const p = await chatPage({ chats: same, state: { building: [same[1].id] }, table: { set_chat_turn_mode: { value: null } } });
  const { page } = p;
  await page.getByText("Cave Diver is building this game too. A build here runs beside it; each chat waits for a file another is writing.").waitFor();
  assert.equal(await page.getByRole("button", { name: "Ask now" }).count(), 0);
  await page.evaluate((ids) => {
    window.__ZEMBROOK_FAKE_TURNS__.state.building = ids;
  }, [same[1].id, same[2].id, same[3].id]);
  // A list read (a chat elsewhere streams) brings the new count.
  await page.evaluate((id) => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:turn_streamed", id), same[1].id);
  await run(page, 400);
  await page.getByText("3 chats are already building this game, the most at once. Ask runs now; a Build turn waits until one of them ends.").waitFor();
  await page.getByRole("button", { name: "Ask now" }).click();
  await page.getByRole("button", { name: /^Mode · Ctrl\+Shift\+A: Ask$/ }).waitFor();
  await page.getByText("3 chats are already building this game", { exact: false }).waitFor({ state: "detached" });
  await done(p);
});

test("a message that repeats the previous one says so under it", async () => {
  const p = await chatPage({ scripts: [turn(100), turn(100)] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  for (let i = 0; i < 2; i++) {
    await box.fill("Make the sky red");
    await box.press("Enter");
    await run(page, 400);
    await waitCalls(page, "send_director_message", i + 1);
    await page.getByRole("button", { name: "Send" }).waitFor();
  }
  await page.getByText("Same as your last message").waitFor();
  assert.equal(await page.getByText("Same as your last message").count(), 1);
  await done(p);
});

test("a draft the storage refuses is said, sending still works, and the line goes once a write takes", async () => {
  const p = await chatPage({ scripts: [turn(100)] });
  const { page } = p;
  await page.evaluate(() => {
    const set = Storage.prototype.setItem;
    window.__BLOCK_DRAFTS__ = true;
    Storage.prototype.setItem = function (k, v) {
      if (window.__BLOCK_DRAFTS__ && k.startsWith("zembrook.desktop.composer-draft.v1:")) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      return set.call(this, k, v);
    };
  });
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("A long idea for the level");
  await run(page, 300);
  const line = page.getByRole("alert").filter({ hasText: "Draft saving is unavailable. Copy this text before closing Zembrook." });
  await line.waitFor();
  await line.getByRole("button", { name: "Copy details" }).waitFor();
  await box.press("Enter");
  await waitCalls(page, "send_director_message", 1);
  await page.evaluate(() => {
    window.__BLOCK_DRAFTS__ = false;
  });
  await run(page, 400);
  await box.fill("Next");
  await run(page, 300);
  await line.waitFor({ state: "detached" });
  assert.equal(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith("zembrook.desktop.composer-draft.v1:")).length), 1);
  await done(p);
});

test("after an Ask turn that proposed a plan, Build it sends the plan as a Build turn", async () => {
  const plan = {
    steps: [
      { at: 100, message: { id: "p1", role: "assistant", action: { callId: "c1", tool: "engine_plan", status: "done", detail: "[  ] Add the boss\n[  ] Add its arena" } } },
      { at: 200, message: { id: "r1", role: "assistant", content: "That is the plan." } },
      { at: 300, result: { assistantText: "That is the plan." } },
    ],
  };
  const p = await chatPage({ scripts: [plan, turn(100)], table: { set_chat_turn_mode: { value: null } } });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.press("Control+Shift+A");
  await page.getByRole("button", { name: /^Mode · Ctrl\+Shift\+A: Ask$/ }).waitFor();
  await box.fill("Plan a boss fight");
  await box.press("Enter");
  await run(page, 800);
  const buildIt = page.getByRole("button", { name: "Build it" });
  await buildIt.waitFor();
  assert.equal(await buildIt.getAttribute("title"), "Sends this plan as a Build turn");
  await buildIt.click();
  await waitCalls(page, "send_director_message", 2);
  const sends = await callsOf(page, "send_director_message");
  assert.deepEqual(sends.map((s) => [s.message, s.turnKind ?? null]), [
    ["Plan a boss fight", "ask"],
    ["Build the plan above.", null],
  ]);
  await done(p);
});

test("a chat left while its turn runs sends its queued message when that turn ends", async () => {
  const p = await chatPage({ scripts: [turn(3000), turn(200)] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Build a level");
  await box.press("Enter");
  await run(page, 400);
  await box.fill("Then add coins");
  await box.press("Enter");
  await page.getByRole("region", { name: "1 queued · sends when this turn ends" }).waitFor();
  // Another chat on screen; the first one's queue goes on without it.
  await page.getByRole("navigation", { name: "All chats" }).getByRole("button", { name: /^Cave Diver/ }).first().click();
  await page.getByRole("region", { name: "Chat: Cave Diver" }).or(page.locator(`.zb-chat[data-session="${CHATS[1].id}"]`)).first().waitFor();
  await run(page, 3000);
  await waitCalls(page, "send_director_message", 2);
  const sends = await callsOf(page, "send_director_message");
  assert.deepEqual(sends.map((s) => [s.chatId, s.message]), [
    [CHAT, "Build a level"],
    [CHAT, "Then add coins"],
  ]);
  await page.waitForFunction((id) => !JSON.parse(localStorage.getItem("zembrook.desktop.queued-sends.v1") ?? "{}")[`local:${id}`], CHAT);
  await done(p);
});
