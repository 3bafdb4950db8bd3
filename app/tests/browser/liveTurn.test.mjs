// A running turn's live parts in Chromium against the fake host's scripted
// turns: helper-agent rows, the agent pane and the background tasks bar;
// the working line's editor-busy, stall and thinking parts; the views.
import { test } from "node:test";
import assert from "node:assert/strict";
import { action, stepMessage } from "../../../tests/fakes/web-host/turns/turns.mjs";
import { CHATS } from "../../../tests/fakes/web-host/scenarios.mjs";
import { axe, CHAT, chatPages, done, run, shot } from "./chatPage.mjs";

const chatPage = chatPages();
const FOLDER = CHATS[0].folderPath;

const send = async (page, text) => {
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill(text);
  await box.press("Enter");
};
const waitCall = (page, cmd, n = 1) => page.waitForFunction(([c, k]) => window.__ZEMBROOK_FAKE_HOST__.callsOf(c).length >= k, [cmd, n]);
const artist = (status, extra = {}) => stepMessage("ag1", action("a1", "spawn_agent", status, { agent: { role: "Artist", task: "Draw the hero", model: "gpt-5", live: "Drawing the hero sprite", ...extra } }));
const childStep = (i) => ({ at: 400 + i, message: stepMessage(`s${i}`, action(`c${i}`, "Read", "done", { parentCallId: "a1", detail: `{"file":"res://f${i}.gd"}` })) });

const agentsTurn = (end) => ({
  steps: [
    { at: 300, message: artist("running") },
    ...[1, 2, 3, 4].map(childStep),
    { at: 500, message: stepMessage("ag2", action("a2", "spawn_agent", "running", { agent: { role: "Coder", waiting: true } })) },
    { at: end, result: { assistantText: "" } },
  ],
});

test("agent rows fold their steps, carry their marks and open a pane that messages and stops the agent; the tasks bar ranks them", async () => {
  const p = await chatPage({ scripts: [agentsTurn(600_000)], state: { agentHolds: { [CHAT]: { a1: ["res://art/hero.png", "res://art/b.png"] } } } });
  const { page } = p;
  await send(page, "Build a level");
  await run(page, 1500);
  const row = page.locator(".zb-agent-row", { hasText: "Draw the hero" });
  await row.getByText("Drawing the hero sprite").waitFor();
  await row.getByText("gpt-5").waitFor();
  await row.getByText("Locked: hero.png +1").waitFor();
  assert.equal(await row.getByText("Locked: hero.png +1").getAttribute("title"), "Only this agent writes these until it ends; other agents wait or pick another file.");
  assert.equal(await row.locator(".zb-step").count(), 3);
  await row.getByRole("button", { name: "1 earlier step" }).click();
  assert.equal(await row.locator(".zb-step").count(), 4);
  // The bar: two running, the waiting one first by name, one more name.
  const bar = page.locator(".zb-tasks-bar");
  await bar.getByText("2 running").waitFor();
  await bar.getByText("Coder · Needs input").waitFor();
  await bar.getByText("Artist").waitFor();

  await row.getByRole("button", { name: "Open Artist" }).click();
  const pane = page.getByRole("complementary", { name: "Artist agent" });
  await pane.getByText("Star Hopper › Artist").waitFor();
  const sendButton = pane.getByRole("button", { name: "Send to this agent" });
  assert.equal(await sendButton.isDisabled(), true);
  assert.equal(await sendButton.getAttribute("title"), "Write a message first");
  await pane.getByText("Goes to this agent only.").waitFor();
  const box = pane.getByRole("textbox", { name: "Message Artist…" });
  await box.fill("Make the cape red");
  await box.press("Enter");
  await waitCall(page, "message_director_subagent");
  assert.deepEqual((await p.calls("message_director_subagent")).at(-1), { chatId: CHAT, callId: "a1", text: "Make the cape red" });
  assert.equal(await box.inputValue(), "");
  await shot(page, "chat-agent-pane");
  assert.deepEqual(await axe(page), []);

  // Stop: the program stops it, the next read shows it stopped.
  await pane.getByRole("button", { name: "Stop", exact: true }).click();
  await waitCall(page, "stop_director_subagent");
  assert.deepEqual((await p.calls("stop_director_subagent"))[0], { chatId: CHAT, callId: "a1" });
  await run(page, 1500);
  await pane.getByText("Stopped. Start a new agent from the chat.").waitFor();
  assert.equal(await pane.getByRole("textbox").count(), 0);
  // The stopped task stays in the list until dismissed.
  await bar.click();
  const list = page.getByRole("group", { name: "Background tasks" });
  const stoppedTask = list.getByRole("listitem").filter({ hasText: "Artist" });
  await stoppedTask.getByRole("button", { name: "Dismiss" }).click();
  await list.getByRole("listitem").filter({ hasText: "Coder" }).waitFor();
  assert.equal(await list.getByRole("listitem").filter({ hasText: "Artist" }).count(), 0);
  // Esc in the pane goes back to the chat.
  await pane.getByRole("button", { name: "Back to the chat (Esc)" }).focus();
  await page.keyboard.press("Escape");
  await pane.waitFor({ state: "detached" });
  await done(p);
});

test("an agent that still runs 20 s after Stop is reported; after the turn the pane hands over to the chat", async () => {
  const p = await chatPage({ scripts: [agentsTurn(30_000)], state: { agentsIgnoreStop: true } });
  const { page } = p;
  await send(page, "Build a level");
  await run(page, 1500);
  await page.getByRole("button", { name: "Open Artist" }).click();
  const pane = page.getByRole("complementary", { name: "Artist agent" });
  await pane.getByRole("button", { name: "Stop", exact: true }).click();
  await pane.getByText("Stopping…").waitFor();
  await run(page, 19_000);
  assert.equal(await pane.getByText("That agent couldn't be stopped. Its turn may have ended.").count(), 0);
  await run(page, 1_500);
  await pane.getByText("That agent couldn't be stopped. Its turn may have ended.").waitFor();
  const events = await p.calls("report_unsigned_desktop_event");
  assert.ok(events.some((e) => e.eventName === "desktop.failure_shown" && e.metadata.action === "stop_agent" && e.metadata.code === "agent_stop_unanswered"));
  // The turn ends with the agent still reading as running.
  await run(page, 10_000);
  await pane.getByText("This turn has ended. Ask in the chat to continue Artist.").waitFor();
  await pane.getByText("Interrupted: its turn ended before it reported").waitFor();
  await pane.getByRole("button", { name: "Continue in chat" }).click();
  await pane.waitFor({ state: "detached" });
  assert.equal(await page.getByRole("textbox", { name: "Message" }).inputValue(), "Ask the Artist agent to ");
  await done(p);
});

const longStep = (tool, detail) => ({ steps: [{ at: 200, message: stepMessage("s1", action("c1", tool, "running", { detail })) }, { at: 3_600_000, result: { assistantText: "" } }] });

test("the working line follows the Godot editor's busy work and offers the editor after a minute", async () => {
  const busy = { chatId: CHAT, doing: [{ what: "scan" }, { what: "import", files: 12, kinds: "png:10 wav:2", lastedMs: 5000 }] };
  // The editor's answer waits until the page's clock is stopped, so the
  // work's start is a time on that clock and the elapsed time shown follows
  // from it alone, however long the machine took to get there.
  const p = await chatPage({ scripts: [longStep("Read", '{"file":"res://player.gd"}')], load: { editor_busy: { pending: true } } });
  const { page } = p;
  const answeredAt = await page.evaluate((b) => {
    if (!window.__ZEMBROOK_FAKE_HOST__.release("editor_busy", { value: b })) throw new Error("editor_busy was not asked");
    return Date.now();
  }, busy);
  await send(page, "Add a jump");
  await run(page, 1000);
  const line = page.locator(".zb-working");
  // The line's clock ticks each second: it shows the elapsed time of now or
  // of at most a second ago.
  const elapsed = Math.floor((5000 + (await page.evaluate(() => Date.now())) - answeredAt) / 1000);
  const shown = [elapsed - 1, elapsed].map((s) => `0:${String(s).padStart(2, "0")}`).join("|");
  await line.getByText(new RegExp(`^Waiting for Godot · importing 12 files \\(png 10, wav 2\\) · (${shown})$`)).waitFor();
  assert.equal(await line.getByRole("button", { name: "Open editor" }).count(), 0);
  await run(page, 56_000);
  await line.getByRole("button", { name: "Open editor" }).waitFor();
  // A report for another chat counts as idle: the step's title comes back.
  await page.evaluate((c) => window.__ZEMBROOK_FAKE_HOST__.emit("desktop_editor_busy", { chatId: c, doing: [{ what: "save" }] }), "chat_other");
  await line.getByText("Reading player.gd").waitFor();
  await page.evaluate((c) => window.__ZEMBROOK_FAKE_HOST__.emit("desktop_editor_busy", { chatId: c, doing: [{ what: "save" }] }), CHAT);
  await line.getByText(/^Waiting for Godot · saving scenes · 0:0[0-1]$/).waitFor();
  await done(p);
});

test("a quiet Blender step says so after a minute and offers Stop Blender at three; Wait puts the card away", async () => {
  const blender = (idleMs) => ({ [FOLDER]: { startedAtMs: 0, elapsedMs: idleMs, asset: "tree", idleMs } });
  const p = await chatPage({ scripts: [longStep("zembrook_blender_run", "tree")], state: { blender: blender(61_000) } });
  const { page } = p;
  await send(page, "Model a tree");
  await run(page, 6000);
  await waitCall(page, "blender_call_activity");
  assert.deepEqual((await p.calls("blender_call_activity"))[0], { folder: FOLDER });
  await page.locator(".zb-working").getByText("Blender hasn't done anything for 1 min").waitFor();
  await page.evaluate((b) => Object.assign(window.__ZEMBROOK_FAKE_TURNS__.state, { blender: b }), blender(185_000));
  await run(page, 5000);
  const card = page.locator(".zb-turn-card", { hasText: "Zembrook has been waiting on Blender for 3 minutes" });
  await card.getByText("Blender has used no CPU and printed nothing in that time.", { exact: false }).waitFor();
  const stopBlender = card.getByRole("button", { name: "Stop Blender" });
  assert.equal(await stopBlender.getAttribute("title"), "End this Blender call. Zembrook is told and carries on.");
  await shot(page, "chat-blender-stall");
  assert.deepEqual(await axe(page), []);
  await stopBlender.click();
  await waitCall(page, "stop_blender_call");
  assert.deepEqual((await p.calls("stop_blender_call"))[0], { folder: FOLDER });
  await card.getByRole("button", { name: "Wait" }).click();
  await card.waitFor({ state: "detached" });
  // The working line's clock ticks each second: the card is back within one.
  await run(page, 298_000);
  assert.equal(await page.locator(".zb-turn-card", { hasText: "Zembrook has been waiting on Blender for" }).count(), 0);
  await run(page, 3_000);
  await page.locator(".zb-turn-card", { hasText: "Zembrook has been waiting on Blender for" }).waitFor();
  await done(p);
});

test("a step with no news for three minutes offers Stop turn; the thinking toggles; Ctrl+O shares the next view", async () => {
  const turn = {
    steps: [
      { at: 200, message: stepMessage("r1", action("r", "engine_reasoning", "running", { detail: "**Checking** the `player.gd` script" })) },
      { at: 300, message: stepMessage("s1", action("c1", "Read", "running", { detail: '{"file":"res://player.gd"}' })) },
      { at: 3_600_000, result: { assistantText: "" } },
    ],
  };
  const p = await chatPage({ scripts: [turn] });
  const { page } = p;
  // Ten idle minutes first: the turn's watches time from its own start.
  await run(page, 600_000);
  await send(page, "Why does it fall?");
  await run(page, 1000);
  const toggle = page.getByRole("button", { name: "Show thinking" });
  await toggle.click();
  await page.locator(".zb-thinking").getByText("Checking the player.gd script").waitFor();
  await page.getByRole("button", { name: "Hide thinking" }).click();
  await page.locator(".zb-thinking").waitFor({ state: "detached" });
  await run(page, 178_000);
  assert.equal(await page.getByRole("button", { name: "Stop turn" }).count(), 0);
  await run(page, 3_000);
  await page.locator(".zb-turn-card", { hasText: "Zembrook has been waiting on this step for 3 minutes" }).waitFor();
  await page.getByText("“Reading player.gd” has sent nothing new in that time.", { exact: false }).waitFor();
  // The hosted model shows no reasoning: Ctrl+O goes from Normal to Verbose.
  await page.getByRole("textbox", { name: "Message" }).press("Control+o");
  await waitCall(page, "set_ui_choice");
  assert.deepEqual((await p.calls("set_ui_choice"))[0], { name: "transcriptView", value: "verbose" });
  assert.equal(await page.evaluate(() => localStorage.getItem("zembrook.transcript-view")), "verbose");
  // The head's menu names the view and sets it back; Normal is shared as no choice.
  const viewMenu = page.getByRole("button", { name: "Transcript view · Verbose" });
  assert.equal(await viewMenu.textContent(), "Verbose");
  await viewMenu.click();
  assert.deepEqual(await page.getByRole("menuitem").allTextContents(), ["Normal", "Verbose✓"]);
  await page.getByRole("menuitem", { name: "Normal" }).click();
  await waitCall(page, "set_ui_choice", 2);
  assert.deepEqual((await p.calls("set_ui_choice"))[1], { name: "transcriptView", value: null });
  assert.equal(await page.evaluate(() => localStorage.getItem("zembrook.transcript-view")), null);
  await page.getByRole("button", { name: "Stop turn" }).click();
  await waitCall(page, "cancel_director_turn");
  await done(p);
});
