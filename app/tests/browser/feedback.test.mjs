// Feedback in Chromium against the fake web host: the rating line under a
// chat after its third turn, and the interview sheet beside Home with the
// program's follow-up, edits, contact and sending. The program registers
// neither interview command yet: the fake host refuses them as it does.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { axeSerious, done, fakePage, screenshot, startHarness } from "./harness.mjs";
import { CHAT, axe, chatPage, run, shot } from "./chatPage.mjs";
import { signedOutStart } from "../../../tests/fakes/web-host/scenarios.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const events = (p, prefix) => p.calls("report_unsigned_desktop_event").then((l) => l.filter((e) => e.eventName.startsWith(prefix)));

test("the rating line shows after the third turn; Bad opens a note whose failed send can be tried again", async () => {
  const p = await chatPage(h, {
    messages: [
      { id: "u1", role: "user", content: "Make a platformer" },
      { id: "a1", role: "assistant", content: "Done." },
      { id: "u2", role: "user", content: "Add coins" },
      { id: "a2", role: "assistant", content: "Coins are in." },
    ],
    table: {
      // The first note fails as a program without the usage command would.
      report_unsigned_desktop_event: {
        fn: (args, host) =>
          args.eventName === "desktop.chat_rating_note" && host.callsOf("report_unsigned_desktop_event").filter((a) => a.eventName === "desktop.chat_rating_note").length === 1
            ? { refuse: "Command report_unsigned_desktop_event not found" }
            : { value: null },
      },
    },
  });
  const { page } = p;
  const line = page.getByRole("group", { name: "How is Zembrook doing in this chat?" });
  // Two turns so far: nothing to rate.
  await run(page, 100);
  assert.equal(await line.count(), 0);
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Add a boss");
  await box.press("Enter");
  await run(page, 400);
  await line.waitFor();
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("zembrook.desktop.chat-rating.v1")));
  assert.deepEqual(Object.keys(stored.chats), [CHAT.replace(/^local:/, "")]);
  assert.equal(Object.values(stored.chats)[0].turns, 3);
  assert.equal(Object.values(stored.chats)[0].answer, null);
  assert.deepEqual(await axe(page), []);
  await shot(page, "chat-rating");

  await line.getByRole("button", { name: "Bad" }).click();
  const note = page.getByRole("group", { name: "What went wrong?" });
  await note.getByText("Sent to the Zembrook team with your rating. Your chat and project files are not.").waitFor();
  await note.getByRole("button", { name: "Send" }).click();
  await note.getByText("Write a note first, or press Skip.").waitFor();
  await note.getByRole("textbox").fill("The boss   never\n\n\n\nappeared");
  await note.getByRole("button", { name: "Send" }).click();
  await note.getByText("Not sent. Check your connection.").waitFor();
  await note.getByRole("button", { name: "Try again" }).click();
  await page.getByRole("status").filter({ hasText: "Thanks for the feedback." }).waitFor();
  await shot(page, "chat-rating-thanks");

  const context = { chatId: CHAT.replace(/^local:/, ""), turns: 3, source: "local", family: "auto", host: "window" };
  assert.deepEqual(await events(p, "desktop.chat_rating"), [
    { eventName: "desktop.chat_rating_shown", metadata: { ...context, trigger: "turns" } },
    { eventName: "desktop.chat_rating_answered", metadata: { ...context, answer: "bad" } },
    { eventName: "desktop.chat_rating_note", metadata: { ...context, answer: "bad", note: "The boss never\n\nappeared" } },
    { eventName: "desktop.chat_rating_note", metadata: { ...context, answer: "bad", note: "The boss never\n\nappeared" } },
  ]);
  const after = await page.evaluate(() => JSON.parse(localStorage.getItem("zembrook.desktop.chat-rating.v1")));
  assert.equal(Object.values(after.chats)[0].answer, "bad");
  await done(p);
});

test("the interview: choices by key, a follow-up the program lacks, an edit that changes the next prompt, a late follow-up ignored, contact and sending", async () => {
  const p = await fakePage(h, signedOutStart(), { clock: true });
  const { page } = p;
  const host = (table) => page.evaluate((t) => window.__ZEMBROOK_FAKE_HOST__.load(t), table);
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.getByRole("button", { name: "Feedback" }).click();
  const sheet = page.getByRole("dialog", { name: "Feedback" });
  await sheet.getByText("1 of 5").waitFor();
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "feedback-sheet");
  await page.keyboard.press("1");
  await sheet.getByText("2 of 5").waitFor();
  await page.keyboard.press("2");
  const lastSession = sheet.getByRole("textbox", { name: "What were you trying to make the last time you opened Zembrook?" });
  await sheet.getByRole("button", { name: "Next" }).click();
  await sheet.getByText("Write an answer first, or press Skip.").waitFor();
  await lastSession.fill("A   cave   game");
  await lastSession.press("Enter");
  const stallNothing = sheet.getByRole("textbox", { name: "What got in the way of a first playable?" });
  await stallNothing.fill("The jump felt wrong");
  await stallNothing.press("Enter");
  // The program has no follow-up command: the sheet moves on without one.
  await sheet.getByText("Follow-up skipped. Zembrook could not write one this time.").waitFor();
  await sheet.getByRole("textbox", { name: "What would you use instead?" }).waitFor();
  assert.deepEqual(await p.calls("feedback_interview_follow_up"), [
    {
      question: "What got in the way of a first playable?",
      answer: "The jump felt wrong",
      earlier: [
        { question: "What have you made with Zembrook so far?", answer: "Nothing playable yet" },
        { question: "How would you feel if you could no longer use Zembrook?", answer: "Somewhat disappointed" },
        { question: "What were you trying to make the last time you opened Zembrook?", answer: "A cave game" },
      ],
    },
  ]);

  // Changing the first answer drops the stall answer and its follow-up.
  await sheet.getByRole("button", { name: "Edit: What have you made with Zembrook so far?" }).click();
  await sheet.getByRole("button", { name: "A prototype" }).click();
  const stall = sheet.getByRole("textbox", { name: "Think of the last time you got stuck. What happened?" });
  await stall.waitFor();
  assert.equal(await sheet.getByText("Follow-up skipped. Zembrook could not write one this time.").count(), 0);
  await sheet.getByText("4 of 5").waitFor();

  // A follow-up answered after 8 seconds is ignored.
  await host({ feedback_interview_follow_up: { pending: true } });
  await stall.fill("Enemies got stuck in walls");
  await stall.press("Enter");
  await sheet.getByText("Zembrook is writing a follow-up question from your answer.").waitFor();
  await page.clock.runFor(8000);
  await sheet.getByText("Follow-up skipped. Zembrook could not write one this time.").waitFor();
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.release("feedback_interview_follow_up", { value: { question: "Too late?" } }));
  await sheet.getByRole("textbox", { name: "What would you use instead?" }).waitFor();
  assert.equal(await sheet.getByText("Too late?").count(), 0);
  await sheet.getByRole("button", { name: "Skip" }).click();

  // Contact: a guest types an address; a wrong one stops the send.
  await sheet.getByText("Last step").waitFor();
  await sheet.getByText("Your guest account has no email. Add one only if you want a reply.").waitFor();
  const email = sheet.getByRole("textbox", { name: "Email" });
  await email.fill("me@example");
  await sheet.getByRole("button", { name: "Send" }).click();
  await sheet.getByText("Enter an email address, or leave it empty.").waitFor();
  assert.deepEqual(await p.calls("feedback_interview_send"), []);
  await email.fill("me@example.com");
  await sheet.getByRole("button", { name: "Send" }).click();
  await sheet.getByText("Not sent. Check your connection. Your answers are kept.").waitFor();
  await host({ feedback_interview_send: { refuse: "feedback_interview_daily_limit: 3 sends today" } });
  await sheet.getByRole("button", { name: "Try again" }).click();
  await sheet.getByText("You've sent feedback 3 times today. Your answers are kept; send them tomorrow.").waitFor();
  const kept = await page.evaluate(() => JSON.parse(localStorage.getItem("zembrook.desktop.feedback-interview.v1")));
  assert.equal(kept.answers.stall.text, "Enemies got stuck in walls");
  assert.equal(kept.send, "limit");
  await host({ feedback_interview_send: { value: null } });
  await email.press("Control+Enter");
  await sheet.getByText("The Zembrook team reads every one. Replies go to me@example.com.").waitFor();
  const sent = await p.calls("feedback_interview_send");
  assert.equal(sent.length, 3);
  assert.deepEqual(sent[2], {
    answers: [
      { id: "stage", question: "What have you made with Zembrook so far?", answer: { kind: "choice", choiceId: "prototype", label: "A prototype" } },
      { id: "pmf", question: "How would you feel if you could no longer use Zembrook?", answer: { kind: "choice", choiceId: "somewhat", label: "Somewhat disappointed" } },
      { id: "lastSession", question: "What were you trying to make the last time you opened Zembrook?", answer: { kind: "text", text: "A cave game" } },
      { id: "stall", question: "Think of the last time you got stuck. What happened?", answer: { kind: "text", text: "Enemies got stuck in walls" } },
      { id: "value", question: "What would you use instead?", answer: { kind: "skipped" } },
    ],
    followUp: { state: "failed" },
    contact: { replyByEmail: true, email: "me@example.com" },
  });
  assert.equal(await page.evaluate(() => localStorage.getItem("zembrook.desktop.feedback-interview.v1")), null);
  await sheet.getByRole("button", { name: "Close" }).first().click();

  // Opening again starts empty; closing at the first question is reported.
  await page.getByRole("button", { name: "Feedback" }).click();
  await sheet.getByText("1 of 5").waitFor();
  await page.keyboard.press("Escape");
  await sheet.waitFor({ state: "detached" });
  assert.deepEqual(
    (await p.calls("report_unsigned_desktop_event")).filter((e) => e.eventName === "desktop.ui_pressed" && e.metadata.control.startsWith("feedback")).map((e) => [e.metadata.control, e.metadata.surface]),
    [["feedback", "home"], ["feedback", "home"], ["feedback_closed_at_stage", "home"]],
  );
  await done(p);
});

test("Play pressed on a built turn's notification keeps the chat as the first played build; the next finished turn asks for a rating under 3 turns", async () => {
  const chatId = CHAT.replace(/^local:/, "");
  const p = await chatPage(h, {
    messages: [
      { id: "u1", role: "user", content: "Make a platformer" },
      { id: "a1", role: "assistant", content: "Done. Press Play to try it." },
    ],
  });
  const { page } = p;
  const line = page.getByRole("group", { name: "How is Zembrook doing in this chat?" });
  await page.evaluate((id) => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:open_chat", { chatId: id, page: "window", play: true }), chatId);
  await page.waitForFunction(() => localStorage.getItem("zembrook.desktop.chat-rating.v1") !== null);
  assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem("zembrook.desktop.chat-rating.v1")).firstPlay), { chatId, turns: 1 });
  // Nothing to rate until a turn ends after the play.
  await run(page, 100);
  assert.equal(await line.count(), 0);

  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Make the jump higher");
  await box.press("Enter");
  await run(page, 400);
  await line.waitFor();
  const context = { chatId, turns: 2, source: "local", family: "auto", host: "window" };
  assert.deepEqual(await events(p, "desktop.chat_rating"), [{ eventName: "desktop.chat_rating_shown", metadata: { ...context, trigger: "first_play" } }]);
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("zembrook.desktop.chat-rating.v1")));
  assert.deepEqual(stored.chats[chatId], { turns: 2, at: stored.lastAskedAt, answer: null, trigger: "first_play" });
  await done(p);
});
