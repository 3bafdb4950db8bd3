// The director chat in Chromium against the fake host's scripted turns,
// on Playwright's clock.
import { test } from "node:test";
import assert from "node:assert/strict";
import { action, ask, stepMessage } from "../../../tests/fakes/web-host/turns/turns.mjs";
import { axe, CHAT, chatPages, done, openChat, OTHER, reads, run, shot } from "./chatPage.mjs";

const chatPage = chatPages();

const streamingTurn = {
  steps: [
    { at: 400, message: stepMessage("s1", action("c1", "Read", "running", { detail: '{"file":"res://player.gd"}' })) },
    { at: 500, message: stepMessage("s1", action("c1", "Read", "done", { detail: '{"file":"res://player.gd"}' })) },
    { at: 700, message: { id: "q1", role: "assistant", content: ask("r1", [{ key: "color", question: "Which color should the player be?", options: [{ label: "Red (recommended)" }, { label: "Blue" }] }]) } },
    { at: 700, waitAnswer: true },
    { at: 900, message: { id: "a1", role: "assistant", content: "The player is **blue** now and jumps twice as high." } },
    { at: 1000, result: { assistantText: "The player is blue now." } },
  ],
};

test("a turn streams its steps, asks a question answered by digit and Ctrl+Enter, then replies", async () => {
  const p = await chatPage({ scripts: [streamingTurn] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Make the player jump higher");
  await box.press("Enter");
  // The message shows at once; nothing is read before 350 ms.
  await page.locator(".zb-user", { hasText: "Make the player jump higher" }).waitFor();
  const before = (await reads(p)).length;
  await run(page, 349);
  assert.deepEqual((await reads(p)).slice(before), []);
  await run(page, 1);
  await page.waitForFunction((n) => window.__ZEMBROOK_FAKE_HOST__.callsOf("app_snapshot").length > n, before);
  assert.deepEqual((await reads(p)).at(-1), { chatId: CHAT });
  // The step streams in (the event wakes the loop) and the working line names it.
  await run(page, 600);
  await page.locator(".zb-steps", { hasText: "Read player.gd" }).waitFor();
  const turnRead = (await reads(p)).find((a) => a.messagesAfter);
  assert.equal(turnRead.chatsOnly, true);
  assert.match(turnRead.messagesAfter.id, /^u-/);
  // The question: digit 2 picks Blue, Ctrl+Enter answers.
  await run(page, 400);
  const card = page.getByRole("region", { name: "Zembrook asks" });
  await card.waitFor();
  await card.getByText("Which color should the player be?").waitFor();
  await shot(page, "chat-question");
  assert.deepEqual(await axe(page), []);
  // Its first showing in this page session is reported once, keyed by chat and item.
  const shown = async () => (await p.calls("report_unsigned_desktop_event")).filter((e) => e.eventName === "desktop.question_card_shown");
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("report_unsigned_desktop_event").some((e) => e.eventName === "desktop.question_card_shown"));
  assert.equal(await page.evaluate((k) => sessionStorage.getItem(k), `zembrook.ask-shown:local:${CHAT}:q1`), "1");
  await box.press("2");
  assert.equal(await card.getByRole("radio", { name: /Blue/ }).getAttribute("aria-checked"), "true");
  await box.press("Control+Enter");
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("answer_director_ask").length === 1);
  const [answer] = await p.calls("answer_director_ask");
  assert.deepEqual(answer, { operationId: "00000000-0000-4000-8000-000000000001", answers: { color: "Blue" }, requestId: "r1" });
  await run(page, 1500);
  await page.getByText("jumps twice as high").waitFor();
  await page.locator(".zb-ask-row", { hasText: "Answered" }).waitFor();
  assert.equal(await card.count(), 0);
  assert.equal((await shown()).length, 1);
  await page.getByRole("button", { name: "Send" }).waitFor();
  await shot(page, "chat-reply");
  assert.deepEqual(await axe(page), []);
  await done(p);
});

test("Stop in the turn shows the stop card; a queue of three waits, is paused by Stop and resumes one per turn", async () => {
  const long = { steps: [{ at: 200, message: stepMessage("s1", action("c1", "Read", "running", { detail: '{"file":"a.gd"}' })) }, { at: 60000, result: { assistantText: "" } }] };
  const quick = (n) => ({ steps: [{ at: 100, message: { id: `r${n}`, role: "assistant", content: `reply ${n}` } }, { at: 200, result: { assistantText: "" } }] });
  const p = await chatPage({ scripts: [long, quick(1), quick(2), quick(3)] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Build a level");
  await box.press("Enter");
  await run(page, 500);
  for (const t of ["one", "two", "three"]) {
    await box.fill(t);
    await box.press("Enter");
  }
  await page.getByText("Paused after Stop").count();
  await page.getByText("3 queued · sends when this turn ends").waitFor();
  await page.getByRole("button", { name: "Stop", exact: true }).click();
  await run(page, 100);
  await page.getByText("You stopped this turn").waitFor();
  await page.getByText("Paused after Stop").waitFor();
  assert.equal((await p.calls("send_director_message")).length, 1);
  await page.getByRole("button", { name: "Resume" }).click();
  for (const n of [1, 2, 3]) {
    await run(page, 2000);
    await page.getByText(`reply ${n}`).waitFor();
  }
  assert.deepEqual((await p.calls("send_director_message")).map((a) => a.message), ["Build a level", "one", "two", "three"]);
  await done(p);
});

test("Stop unanswered for 10 s offers Stop again", async () => {
  const p = await chatPage({ scripts: [{ cancel: "hang", steps: [{ at: 60000, result: { assistantText: "" } }] }] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Go");
  await box.press("Enter");
  await run(page, 400);
  await box.press("Escape");
  await page.getByRole("button", { name: "Stopping…" }).waitFor();
  await run(page, 9000);
  assert.equal(await page.getByText("Zembrook hasn't stopped yet").count(), 0);
  // The working clock ticks each second, so the card comes within one.
  await run(page, 2000);
  await page.getByText("Zembrook hasn't stopped yet").waitFor();
  await page.locator(".zb-turn-card").getByRole("button", { name: "Report on Discord" }).click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("open_account_page").length === 1);
  assert.deepEqual(await p.calls("open_account_page"), [{ page: "support" }]);
  await page.getByRole("button", { name: "Stop again" }).click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("cancel_director_turn").length === 2);
  await done(p);
});

test("a busy project parks the send; a reload resumes it and it goes when the other turn ends", async () => {
  const busy = { refuse: `director_operation_project_busy;chat=${OTHER}` };
  const p = await chatPage({ scripts: [busy], otherLive: [OTHER] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Add coins");
  await box.press("Enter");
  const row = page.locator(".zb-parked");
  await row.getByText("Add coins").waitFor();
  await row.getByRole("button", { name: "Cave Diver" }).waitFor();
  await shot(page, "chat-parked");
  // The page goes away and comes back after more than 10 s.
  await run(page, 11_000);
  await page.reload();
  await openChat(page);
  // The entry's heartbeat is fresh: it waits until it stands still for 10 s.
  await run(page, 10_500);
  await page.locator(".zb-parked").getByText("Add coins").waitFor();
  await page.evaluate(() => window.__ZEMBROOK_FAKE_TURNS__.setOtherLive([]));
  await run(page, 1600);
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("send_director_message").length >= 1);
  const sends = await p.calls("send_director_message");
  assert.equal(sends.at(-1).message, "Add coins");
  await done(p);
});

test("the first failed turn of a fresh project is retried once", async () => {
  const p = await chatPage({ scripts: [{ refuse: "local_director_unavailable" }, { steps: [{ at: 100, message: { id: "a1", role: "assistant", content: "Here is your game." } }, { at: 200, result: { assistantText: "" } }] }], unbuilt: true });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("A platformer");
  await box.press("Enter");
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("send_director_message").length === 1);
  await run(page, 2900);
  assert.equal((await p.calls("send_director_message")).length, 1);
  await run(page, 200);
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("send_director_message").length === 2);
  await run(page, 1000);
  await page.getByText("Here is your game.").waitFor();
  assert.equal(await page.evaluate(() => localStorage.getItem("zembrook.first-turn-retry")), "retried");
  // No failure card; the project is still unbuilt, so the floor card is the only one.
  assert.equal(await page.locator(".zb-turn-card").filter({ hasNotText: "Nothing is built yet" }).count(), 0);
  await page.getByRole("region", { name: "Nothing is built yet" }).waitFor();
  await done(p);
});

test("a failed turn shows its card with the message kept, and Try again resends it", async () => {
  const p = await chatPage({ scripts: [{ refuse: "local_director_rate_limited" }] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Add fog");
  await box.press("Enter");
  const card = page.locator(".zb-turn-card");
  await card.getByText("Your message is kept.").waitFor();
  await card.getByText("rate-limited this turn").waitFor();
  await shot(page, "chat-failure");
  assert.deepEqual(await axe(page), []);
  await card.getByRole("button", { name: "Try again" }).click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("send_director_message").length === 2);
  assert.equal((await p.calls("send_director_message"))[1].message, "Add fog");
  await done(p);
});

for (const [sounds, tones] of [[true, 1], [false, 0]]) {
  test(`a turn that ends off screen shows a notice that opens its chat (sounds ${sounds ? "on" : "off"})`, async () => {
    const slow = { steps: [{ at: 3000, message: { id: "a1", role: "assistant", content: "Intro.\n\nThe bats now **swoop** at the player." } }, { at: 3100, result: { assistantText: "The bats now swoop." } }] };
    const p = await chatPage({ scripts: [slow], table: { chat_sounds_setting: { value: sounds }, notify_chat: { value: null } } });
    const { page } = p;
    const box = page.getByRole("textbox", { name: "Message" });
    await box.fill("Make the bats swoop");
    await box.press("Enter");
    await run(page, 500);
    await page.getByRole("button", { name: "Home" }).first().click();
    await page.getByRole("heading", { name: "Other projects" }).waitFor();
    await run(page, 3000);
    const notice = page.getByRole("status").filter({ hasText: "Star Hopper finished" });
    await notice.getByText("Star Hopper · The bats now swoop.").waitFor();
    await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("chat_sounds_setting").length >= 1);
    await run(page, 50);
    assert.equal(await page.evaluate(() => window.__TONES__), tones);
    await notice.getByRole("button", { name: "Open" }).click();
    await page.getByText("The bats now swoop at the player.").waitFor();
    await done(p);
  });
}

test("one turn by keyboard only: Ctrl+Shift+A, Enter, Esc, ↑, then a question by digit and Ctrl+Enter", async () => {
  const asking = {
    steps: [
      { at: 400, message: { id: "q1", role: "assistant", content: ask(7, [{ key: "size", question: "How big?", options: [{ label: "Small" }, { label: "Large" }] }, { key: "name", question: "Its name?" }]) } },
      { at: 400, waitAnswer: true },
      { at: 500, result: { assistantText: "Made it." } },
    ],
  };
  const p = await chatPage({ scripts: [{ steps: [{ at: 60000, result: {} }] }, asking] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.focus();
  // Ask mode, then back to Build.
  await page.keyboard.press("Control+Shift+A");
  await page.getByRole("button", { name: /Ask$/ }).waitFor();
  await page.keyboard.press("Control+Shift+A");
  await page.getByRole("button", { name: /Build$/ }).waitFor();
  assert.deepEqual((await p.calls("set_chat_turn_mode")).map((a) => a.mode), ["ask", "build"]);
  await page.keyboard.type("First try");
  await page.keyboard.press("Enter");
  await run(page, 500);
  // Esc in the empty box stops the turn.
  await page.keyboard.press("Escape");
  await page.getByText("You stopped this turn").waitFor();
  // ↑ brings the last message back; Enter sends it.
  await page.keyboard.press("ArrowUp");
  assert.equal(await box.inputValue(), "First try");
  await page.keyboard.press("Enter");
  // The question lands at 400 ms; the event wakes a read 300 ms after the first.
  await run(page, 1000);
  await page.getByRole("region", { name: "Zembrook asks" }).waitFor();
  await page.keyboard.press("2");
  await page.keyboard.press("Control+Enter");
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("answer_director_ask").length === 1);
  const [answer] = await p.calls("answer_director_ask");
  assert.deepEqual(answer.answers, { size: "Large", name: "Use your recommendation." });
  assert.equal(answer.requestId, 7);
  await run(page, 300);
  await page.getByRole("button", { name: "Send" }).waitFor();
  await done(p);
});
