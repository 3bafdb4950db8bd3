// The cards and rows that finish a reply in Chromium against the fake
// host's scripted turns: notes and tips, the turn footer and message
// actions, the failure card's fix, a failed stop, and a new project's
// first-open lines.
import { test } from "node:test";
import assert from "node:assert/strict";
import { action, stepMessage } from "../../../tests/fakes/web-host/turns/turns.mjs";
import { axe, callsOf, CHAT, chatPages, done, run, shot, waitCalls } from "./chatPage.mjs";

const chatPage = chatPages();
const pressed = async (page) => (await callsOf(page, "report_unsigned_desktop_event")).filter((e) => e.eventName === "desktop.ui_pressed").map((e) => e.metadata.control);

const reply = {
  id: "a1",
  role: "assistant",
  content: "The bats now **swoop** at the player.",
  createdAt: new Date(Date.now() - 60_000).toISOString(),
  turn: { startedAt: "2026-03-10T11:00:00Z", settledAt: "2026-03-10T11:01:05Z", ranOn: "plan:auto" },
  note: { title: "Signals", body: "A signal lets one node tell others that something happened, without knowing who listens.", tryIt: "Connect the bat's body_entered signal.", docsUrl: "https://www.docs.godotengine.org/en/stable/signals.html" },
  tip: { headline: "Name the feel you want", body: "Words like floaty or snappy tell Zembrook how a jump should feel.", tryAsking: "Make the jump snappier" },
};
const withReply = { messages: [{ id: "u1", role: "user", content: "Make the bats swoop", createdAt: new Date(Date.now() - 90_000).toISOString() }, reply], table: { open_external_link: { value: null } } };

test("a reply's note and tip: chips fill the box, Dismiss folds, Turn off says so with Undo; the footer and Undo · N files", async () => {
  const p = await chatPage(withReply);
  const { page } = p;
  // Notes are off by default; the tip shows.
  const tip = page.getByRole("region", { name: "Building tip: Name the feel you want" });
  await tip.waitFor();
  assert.equal(await page.getByRole("region", { name: /^Game dev note/ }).count(), 0);
  // The footer: the model's menu name and the duration.
  await page.getByText("Zembrook · 1 min 5 s").waitFor();
  await page.getByRole("button", { name: "Undo · 1 file" }).waitFor();
  await tip.getByRole("button", { name: "“Make the jump snappier”" }).click();
  assert.equal(await page.getByRole("textbox", { name: "Message" }).inputValue(), "Make the jump snappier");

  // Turning tips off is shared, said in place and undone.
  await tip.getByRole("button", { name: "More for this card" }).click();
  await page.getByRole("menuitem", { name: "Turn off tips" }).click();
  await page.getByText("Building tips are off. Turn them back on in Settings.").waitFor();
  assert.equal(await tip.count(), 0);
  assert.equal(await page.evaluate(() => localStorage.getItem("zembrook.desktop.build-tips.v1")), "off");
  await page.getByRole("button", { name: "Undo", exact: true }).click();
  await tip.waitFor();
  assert.equal(await page.evaluate(() => localStorage.getItem("zembrook.desktop.build-tips.v1")), null);
  assert.deepEqual(await page.evaluate(() => window.__ZEMBROOK_FAKE_TURNS__.state.uiChoiceCalls), [{ name: "buildTips", value: "off" }, { name: "buildTips" }]);

  // Notes turned on elsewhere show once the window has focus again.
  await page.evaluate(() => {
    localStorage.setItem("zembrook.desktop.game-dev-notes.v2", "on");
    window.dispatchEvent(new Event("focus"));
  });
  const note = page.getByRole("region", { name: "Game dev note: Signals" });
  await note.waitFor();
  await note.getByText("Connect the bat's body_entered signal.").waitFor();
  await shot(page, "chat-reply-cards");
  assert.deepEqual(await axe(page), []);
  await note.getByRole("button", { name: "Godot docs · docs.godotengine.org" }).click();
  await waitCalls(page, "open_external_link", 1);
  assert.deepEqual(await callsOf(page, "open_external_link"), [{ url: "https://www.docs.godotengine.org/en/stable/signals.html" }]);
  await note.getByRole("button", { name: "Dismiss" }).click();
  const folded = page.getByRole("button", { name: "Game dev note · Signals" });
  await folded.waitFor();
  assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem("zembrook.desktop.game-dev-notes.folded.v1"))), ["a1"]);
  await folded.click();
  await note.getByRole("button", { name: "Ask about this" }).click();
  assert.equal(await page.getByRole("textbox", { name: "Message" }).inputValue(), "Make the jump snappier\nTell me more about Signals in my game.");
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("report_unsigned_desktop_event").filter((e) => e.eventName === "desktop.ui_pressed").length >= 7);
  assert.deepEqual(await pressed(page), ["tip_use", "tip_hide", "tip_hide_undo", "note_docs", "note_got_it", "note_expand", "note_ask"]);

  // Message actions: Copy message from the menu; Undo · 1 file undoes the reply.
  await page.getByRole("button", { name: "Message actions" }).click();
  await page.getByRole("menuitem", { name: "Copy message" }).waitFor();
  assert.equal(await page.getByRole("menuitem", { name: /^Copy Ctrl\+C/ }).count(), 0);
  await page.keyboard.press("Escape");
  // A right click on the reply with some of its text selected offers to copy the selection.
  const text = page.locator('.zb-agent[data-key="a1"]');
  await text.evaluate((el) => {
    const range = document.createRange();
    range.selectNodeContents(el.querySelector("p"));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  });
  await text.click({ button: "right" });
  await page.getByRole("menuitem", { name: /^Copy\s*Ctrl\+C$/ }).waitFor();
  await page.keyboard.press("Escape");
  await page.getByRole("button", { name: "Undo · 1 file" }).click();
  await page.getByRole("button", { name: "Redo", exact: true }).first().waitFor();
  assert.equal((await callsOf(page, "undo_last_reply")).length, 1);
  await done(p);
});

test("a turn stopped on a failed own tool offers Fix with Zembrook, which sends the run's error", async () => {
  const failing = {
    steps: [
      { at: 100, message: stepMessage("s1", action("c1", "zembrook_run_headless", "failed", { output: "Godot Engine v4.4\nSCRIPT ERROR: Invalid call. Nonexistent function 'swoop' in base 'Node2D'.\n" })) },
      { at: 200, failure: "local_director_turn_looping" },
    ],
  };
  const p = await chatPage({ scripts: [failing, { steps: [{ at: 100, result: { assistantText: "" } }] }] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Make the bats swoop");
  await box.press("Enter");
  await run(page, 500);
  const card = page.locator(".zb-turn-card");
  await card.getByRole("button", { name: "Fix with Zembrook" }).waitFor();
  const labels = await card.getByRole("button").allInnerTexts();
  assert.deepEqual(labels.slice(0, 2), ["Fix with Zembrook", "Try again"]);
  await card.getByRole("button", { name: "Fix with Zembrook" }).click();
  await waitCalls(page, "send_director_message", 2);
  assert.equal(
    (await callsOf(page, "send_director_message"))[1].message,
    "The last run logged this error:\n\n```\nSCRIPT ERROR: Invalid call. Nonexistent function 'swoop' in base 'Node2D'.\n```\n\nFind the cause in the game's scripts and scenes, fix it, and tell me what you changed.",
  );
  await done(p);
});

test("a refused Stop shows its card; Stop again stops, and the stop card offers to revert the files it changed", async () => {
  const long = { steps: [{ at: 100, message: stepMessage("s1", action("c1", "Edit", "running", { detail: '{"file":"res://bat.gd"}' })) }, { at: 60_000, result: { assistantText: "" } }] };
  const p = await chatPage({ scripts: [long], state: { lastEnded: { [CHAT]: "stopped" } } });
  const { page } = p;
  await page.evaluate(() => {
    const h = window.__ZEMBROOK_FAKE_HOST__;
    h.load({ cancel_director_turn: [{ refuse: "local_director_cancel_failed: The turn did not answer." }, { fn: (a) => ({ value: window.__ZEMBROOK_FAKE_TURNS__.cancel(a) }) }] });
  });
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Rework the bats");
  await box.press("Enter");
  await run(page, 400);
  await page.getByRole("button", { name: "Stop", exact: true }).click();
  const failed = page.locator(".zb-turn-card", { hasText: "Stop didn’t work" });
  await failed.getByText("The turn did not answer.").waitFor();
  assert.deepEqual(await failed.getByRole("button").allInnerTexts(), ["Stop again", "Report on Discord", "Copy details"]);
  await page.evaluate((chat) => window.__ZEMBROOK_FAKE_TURNS__.setTurnFiles(chat, { turn: "u-1", files: [{ path: "res://bat.gd", change: "modified", added: 3, removed: 1 }] }), CHAT);
  await failed.getByRole("button", { name: "Stop again" }).click();
  const stopped = page.locator(".zb-turn-card", { hasText: "You stopped this turn" });
  await stopped.getByText("Changes made before Stop stay in the project. Revert this turn takes them out.").waitFor();
  assert.equal(await failed.count(), 0);
  await done(p);
});

test("a new project's first-open lines go right after its stored first message and are not repeated", async () => {
  const sessionId = `local:${CHAT}`;
  const firstOpen = {
    [sessionId]: { thread: { sessionId, heldPrompt: "A tiny cave game", lines: [{ speaker: "You", text: "A tiny cave game" }, { speaker: "Zembrook", text: "Your project is ready." }], flushed: true }, flushed: true },
  };
  const at = (s) => new Date(Date.now() - s * 1000).toISOString();
  const p = await chatPage({
    state: { firstOpen },
    messages: [
      { id: "u0", role: "user", content: "A tiny cave game", createdAt: at(30) },
      { id: "a0", role: "assistant", content: "Built the cave.", createdAt: at(20) },
    ],
  });
  const { page } = p;
  // The chat waits a moment for a first message being read back, then asks.
  await run(page, 1000);
  await page.getByText("Your project is ready.").waitFor();
  const texts = await page.locator(".zb-transcript .zb-user, .zb-transcript .zb-agent").allInnerTexts();
  assert.deepEqual(
    texts.map((t) => t.trim()),
    ["A tiny cave game", "Your project is ready.", "Built the cave."],
  );
  await done(p);
});

// The wheel and Home scroll the transcript smoothly, in real time, whatever
// the page's stopped clock says, and the page leaves the latest as the key
// or the wheel moves, before the scroll itself has. A scroll to the bottom
// while that scroll still runs is undone by it (Chromium lets it finish),
// so the flow marks the transcript before the key or the wheel and waits
// for the scroll's end away from the bottom before it scrolls back.
const scrollEnd = (log) =>
  log.evaluate((el) => {
    window.__scrolledUp = false;
    el.addEventListener("scrollend", function up() {
      if (el.scrollHeight - el.clientHeight - el.scrollTop <= 48) return;
      window.__scrolledUp = true;
      el.removeEventListener("scrollend", up);
    });
  });
const scrolledUp = (page) => page.waitForFunction(() => window.__scrolledUp === true);

test("scrolling up leaves the latest; Jump to latest counts the reply and steps that came, and scrolling back down follows again", async () => {
  const at = (i) => new Date(Date.now() - (200 - i) * 60_000).toISOString();
  const messages = Array.from({ length: 40 }, (_, i) => ({ id: `h${i}`, role: i % 2 ? "assistant" : "user", content: `Line ${i}\n\n${"Some words about the level. ".repeat(8)}`, createdAt: at(i) }));
  const turn = {
    steps: [
      { at: 400, message: stepMessage("s1", action("c1", "Read", "done", { detail: '{"file":"res://a.gd"}' })) },
      { at: 500, message: stepMessage("s2", action("c2", "Read", "done", { detail: '{"file":"res://b.gd"}' })) },
      { at: 900, message: { id: "r1", role: "assistant", content: "Both files read." } },
      { at: 1000, result: { assistantText: "Both files read." } },
    ],
  };
  const p = await chatPage({ messages, scripts: [turn] });
  const { page } = p;
  const log = page.getByRole("log", { name: "Conversation" });
  const fromBottom = () => log.evaluate((el) => el.scrollHeight - el.clientHeight - el.scrollTop);
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Read the scripts");
  await box.press("Enter");
  await page.locator(".zb-user", { hasText: "Read the scripts" }).waitFor();
  await page.waitForFunction(() => {
    const el = document.querySelector(".zb-transcript");
    return el && el.scrollHeight - el.clientHeight - el.scrollTop <= 2;
  });
  await log.hover();
  await scrollEnd(log);
  await page.mouse.wheel(0, -600);
  await page.getByRole("button", { name: "Jump to latest" }).waitFor();
  await scrolledUp(page);
  await run(page, 1600);
  await page.getByText("Both files read.").waitFor();
  const jump = page.getByRole("button", { name: "New reply and 2 steps" });
  await jump.waitFor();
  assert.ok((await fromBottom()) > 48);
  await jump.click();
  await page.waitForFunction(() => !document.querySelector(".zb-jump"));
  assert.ok((await fromBottom()) <= 2);
  // Leaving by key, then scrolling back to the bottom follows again.
  await log.focus();
  await scrollEnd(log);
  await page.keyboard.press("Home");
  await page.getByRole("button", { name: "Jump to latest" }).waitFor();
  await scrolledUp(page);
  await log.evaluate((el) => el.scrollTo(0, el.scrollHeight));
  await page.waitForFunction(() => !document.querySelector(".zb-jump"));
  await done(p);
});

test("a growing reply catches up with its stored text in whole words", async () => {
  const full = "The bats now swoop at the player and the cave grows darker with every level.";
  const turn = {
    steps: [
      { at: 400, message: { id: "g1", role: "assistant", content: "The bats" } },
      { at: 2000, message: { id: "g1", role: "assistant", content: full } },
      { at: 60_000, result: { assistantText: full } },
    ],
  };
  const p = await chatPage({ scripts: [turn] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Make the bats swoop");
  await box.press("Enter");
  await run(page, 1000);
  const reply = page.locator('.zb-agent[data-key="g1"]');
  await reply.getByText("The bats", { exact: true }).waitFor();
  await run(page, 1000);
  // Step the clock until the read lands and the text starts to grow.
  let shown = "The bats";
  for (let i = 0; i < 40 && shown === "The bats"; i++) {
    await run(page, 20);
    shown = (await reply.innerText()).trim();
  }
  assert.ok(full.startsWith(shown) && shown !== full, shown);
  assert.ok(full[shown.length] === " ", `cut inside a word: ${shown}`);
  await run(page, 300);
  await reply.getByText(full).waitFor();
  await done(p);
});
