// The cards a turn leaves above the composer, in Chromium against the fake
// host on Playwright's clock: a proposed brief answered with Go (the brief
// file is written before the Go turn), the next steps of the built game,
// the floor card of an unbuilt project, and a brief file that cannot be
// written (the card stays, nothing is sent).
import { test } from "node:test";
import assert from "node:assert/strict";
import { axe, callsOf, CHAT, chatPages, done, run, shot, waitCalls } from "./chatPage.mjs";

const chatPage = chatPages();
const BRIEF = {
  title: "Moth Lamp",
  game: "A moth drifts between street lamps before dawn.",
  looks: "Soft ink on paper.",
  firstPlayable: "One street, three lamps, a moth that follows the nearest light.",
  nextSteps: ["Add wind", "Add bats"],
  notInThisVersion: ["Multiplayer"],
  kind: "2d",
  kindWhy: "2d: flat lamps read best",
};
const planned = { steps: [{ at: 200, message: { id: "a1", content: "Here is the brief." } }, { at: 400, result: { assistantText: "Here is the brief.", brief: BRIEF } }] };
const built = { steps: [{ at: 300, result: { assistantText: "Built.", playWhenDone: { tryFirst: "Press space to flap." }, nextSteps: [{ label: "Add a boss" }, { label: "Publish a page", publishKind: "steam_page" }] } }] };
const quick = { steps: [{ at: 100, result: { assistantText: "ok" } }] };

async function sendText(page, text) {
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill(text);
  await box.press("Enter");
}

test("a proposed brief: Go writes GAME-BRIEF.md, then sends the Go turn; the built game's next steps send their label", async () => {
  const p = await chatPage({ unbuilt: true, scripts: [planned, built, quick] });
  const { page } = p;
  await sendText(page, "A game about a moth");
  await run(page, 1500);
  const card = page.getByRole("region", { name: "The brief" });
  await card.getByRole("heading", { name: "Moth Lamp" }).waitFor();
  await card.getByText("Multiplayer").waitFor();
  // The card was drawn: ten seconds on, nothing is reported missing.
  await run(page, 10_500);
  assert.equal((await callsOf(page, "report_unsigned_desktop_event")).filter((e) => e.eventName === "desktop.brief_card_missing").length, 0);
  await axe(page);
  await shot(page, "chat-brief-card");
  await card.getByRole("button", { name: "Go: build the first playable" }).click();
  await waitCalls(page, "send_director_message", 2);
  const written = await page.evaluate((id) => window.__ZEMBROOK_FAKE_TURNS__.state.briefs[id], CHAT);
  assert.match(written, /^# Moth Lamp\n\n## The game\n/);
  assert.match(written, /## Next steps\n1\. \[ \] Add wind\n2\. \[ \] Add bats/);
  assert.equal(await page.evaluate((id) => window.__ZEMBROOK_FAKE_TURNS__.state.worldKinds[id], CHAT), "2d");
  const go = (await callsOf(page, "send_director_message"))[1];
  assert.equal(go.message, "Go: build the first playable.");
  assert.equal(go.turnKind, "go");
  // Written before the turn was asked for.
  const order = (await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.calls.map((c) => c.cmd))).filter((c) => c === "write_game_brief" || c === "send_director_message");
  assert.deepEqual(order, ["send_director_message", "write_game_brief", "send_director_message"]);
  assert.equal(await card.count(), 0);
  await run(page, 1500);
  await page.getByText("Your game is ready").waitFor();
  await page.getByText("Press space to flap.").waitFor();
  const steps = page.getByRole("region", { name: "Suggested next messages" });
  // The publishing step waits for the publishing tools.
  assert.equal(await steps.getByRole("button", { name: "Publish a page" }).count(), 0);
  await shot(page, "chat-next-steps");
  await steps.getByRole("button", { name: "Add a boss" }).click();
  await waitCalls(page, "send_director_message", 3);
  assert.equal((await callsOf(page, "send_director_message"))[2].message, "Add a boss");
  await run(page, 500);
  assert.equal(await steps.count(), 0);
  await done(p);
});

test("an unbuilt project's plain reply shows the floor card; a brief file that cannot be written keeps the card and sends nothing", async () => {
  const p = await chatPage({ unbuilt: true, scripts: [quick, planned], state: { refuse: { write_game_brief: "project_folder_missing" } } });
  const { page } = p;
  await sendText(page, "hello");
  await run(page, 1200);
  const floor = page.getByRole("region", { name: "Nothing is built yet" });
  await floor.getByText("Go builds the first playable from what Zembrook proposed. To change something, say what in the chat.").waitFor();
  await sendText(page, "A game about a moth");
  await run(page, 1500);
  const card = page.getByRole("region", { name: "The brief" });
  await card.waitFor();
  assert.equal(await floor.count(), 0);
  await card.getByRole("button", { name: "Go: build the first playable" }).click();
  await page.getByText(/GAME-BRIEF.md couldn't be written/).waitFor();
  assert.equal((await callsOf(page, "send_director_message")).length, 2);
  await card.waitFor();
  // Change the brief: the card goes and the message box takes the keys.
  await card.getByRole("button", { name: "Change the brief" }).click();
  assert.equal(await card.count(), 0);
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Message");
  const answered = (await callsOf(page, "report_unsigned_desktop_event")).filter((e) => e.eventName === "desktop.brief_answered").map((e) => e.metadata.choice);
  assert.deepEqual(answered, ["change"]);
  await done(p);
});
