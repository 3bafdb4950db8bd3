// More of the composer in Chromium against the fake host, on Playwright's
// clock: messages sent into a running turn and watched until it takes
// them, a computer file picked as an "@" asset, and the context chips of
// the editor's selection, the last run's errors and captures.
import { test } from "node:test";
import assert from "node:assert/strict";
import { CHATS } from "../../../tests/fakes/web-host/scenarios.mjs";
import { axe, callsOf, CHAT, chatPages, done, run, shot, waitCalls } from "./chatPage.mjs";

const chatPage = chatPages();
const stored = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("zembrook.desktop.queued-sends.v1") ?? "{}"));
// Only chats off the hosted models take messages into a running turn.
const OWN_AI = CHATS.map((c) => (c.id === CHAT ? { ...c, modelKey: "claude-code" } : c));
const long = { steps: [{ at: 3000, result: { assistantText: "" } }] };
const quick = { steps: [{ at: 100, result: { assistantText: "" } }] };

test("Send now into a running turn: the message the turn takes is gone, the queue sends the rest after it", async () => {
  const p = await chatPage({ chats: OWN_AI, scripts: [long, quick], state: { deliverJoins: true } });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Build a level");
  await box.press("Enter");
  await run(page, 300);
  for (const t of ["First", "Second"]) {
    await box.fill(t);
    await box.press("Enter");
  }
  await page.getByRole("region", { name: "2 queued · sends when this turn ends" }).waitFor();
  await page.locator(".zb-queue-row", { hasText: "Second" }).getByRole("button", { name: "Send now" }).click();
  await waitCalls(page, "message_director_subagent", 1);
  const [joined] = await callsOf(page, "message_director_subagent");
  assert.equal(joined.text, "Second");
  assert.match(joined.callId, /^turn\.queued-[0-9a-z]+-\d+$/);
  // The turn's step names it: it leaves the page's queue and its storage.
  await run(page, 400);
  await page.waitForFunction(() => !Object.values(JSON.parse(localStorage.getItem("zembrook.desktop.queued-sends.v1") ?? "{}")).some((q) => q.joining));
  await page.getByRole("region", { name: "1 queued · sends when this turn ends" }).waitFor();
  await run(page, 2500);
  await waitCalls(page, "send_director_message", 2);
  await run(page, 4000);
  assert.deepEqual((await callsOf(page, "send_director_message")).map((s) => s.message), ["Build a level", "First"]);
  await done(p);
});

test("a message the turn never took comes back 3000 ms after the turn ends and goes as its own turn", async () => {
  const p = await chatPage({ chats: OWN_AI, scripts: [long, quick] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Build a level");
  await box.press("Enter");
  await run(page, 300);
  await box.fill("Also add coins");
  await box.press("Control+Enter");
  await waitCalls(page, "message_director_subagent", 1);
  const [joined] = await callsOf(page, "message_director_subagent");
  assert.equal(joined.text, "Also add coins");
  const joiningRow = page.getByRole("list", { name: "Sending into this turn" });
  await joiningRow.getByText("Also add coins").waitFor();
  assert.equal(await box.inputValue(), "");
  // Ctrl+Enter in an empty box takes the first queued message into the turn.
  await box.fill("And a door");
  await box.press("Enter");
  await box.press("Control+Enter");
  await waitCalls(page, "message_director_subagent", 2);
  assert.equal((await callsOf(page, "message_director_subagent"))[1].text, "And a door");
  await joiningRow.getByText("And a door").waitFor();
  assert.deepEqual(Object.values(await stored(page)).map((q) => q.joining.map((j) => j.message.text)), [["Also add coins", "And a door"]]);
  // The turn ends; the message still waits for the grace time.
  await run(page, 2800);
  await page.getByRole("button", { name: "Send", exact: true }).waitFor();
  await run(page, 2500);
  assert.equal((await callsOf(page, "send_director_message")).length, 1);
  await run(page, 600);
  await waitCalls(page, "send_director_message", 2);
  assert.equal(await joiningRow.count(), 0);
  // They came back in the order they were sent, and go one per turn.
  await run(page, 500);
  await waitCalls(page, "send_director_message", 3);
  assert.deepEqual((await callsOf(page, "send_director_message")).map((s) => s.message), ["Build a level", "Also add coins", "And a door"]);
  await done(p);
});

const SHA = "e".repeat(64);
const sprite = { reference: { source: "computer", referenceId: `asset_${SHA}`, sha256: SHA, grantId: "grant-7" }, displayName: "sprite.png", displayPath: "/home/me/Pictures/sprite.png", byteLength: 900, availability: "available", unavailableReason: null, previewAvailable: false, context: null };

test("a computer file chosen from the @ menu: a closed dialog changes nothing, a missing file says why, a picked one goes as an asset", async () => {
  const gone = { ...sprite, reference: { ...sprite.reference, referenceId: `asset_${"f".repeat(64)}`, sha256: "f".repeat(64) }, displayName: "old.png", availability: "missing", unavailableReason: "The file is gone." };
  const p = await chatPage({ state: { pickedAssets: [null, gone, sprite, { displayName: "not an asset" }] } });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.pressSequentially("Use @");
  await run(page, 200);
  const choose = page.getByRole("button", { name: "Choose a file on this computer…" });
  const chips = page.getByRole("list", { name: "Assets for the next message" });
  await choose.click();
  await waitCalls(page, "pick_director_asset_file", 1);
  await choose.click();
  await page.getByText("old.png: The file is gone.").waitFor();
  assert.equal(await chips.count(), 0);
  assert.equal(await box.inputValue(), "Use @");
  await choose.click();
  await chips.getByText("@sprite.png").waitFor();
  assert.equal(await box.inputValue(), "Use ");
  assert.deepEqual(await callsOf(page, "pick_director_asset_file"), [{}, {}, {}]);
  // An answer not shaped as an asset is refused whole.
  await box.pressSequentially("@");
  await run(page, 200);
  await choose.click();
  await page.getByText("Couldn't attach that file.").waitFor();
  assert.equal(await chips.getByRole("listitem").count(), 1);
  await box.press("Escape");
  await box.fill("Use this as the player");
  await box.press("Enter");
  await waitCalls(page, "send_director_message", 1);
  const [sent] = await callsOf(page, "send_director_message");
  assert.equal(sent.message, "Use this as the player");
  assert.deepEqual(sent.assetReferences, [sprite.reference]);
  await done(p);
});

// A 2×1 picture: the left pixel is the player, the right one empty.
const FRAME = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAAEUlEQVR4nGP4z8DwnwEIGAAd+AL+wZ1ZGAAAAABJRU5ErkJggg==";

test("context from the editor and the game: the selected node, the run's errors, a 2D view and a clicked game frame go with the message", async () => {
  const node = { kind: "node", name: "Player", path: "/root/Main/Player", type: "CharacterBody2D", scene: "res://main.tscn" };
  const p = await chatPage({ state: { runErrors: ["E 0:00:02 player.gd:7 Invalid call 'jump'"], gameFrame: { image: FRAME, width: 1280, height: 640, seconds: 2.5 }, gameNodes: [{ x0: 0, y0: 0, x1: 640, y1: 640, path: "/root/Main/Player", name: "Player" }] } });
  const { page } = p;
  const row = page.getByRole("group", { name: "Context for the next message" });
  // The editor names its selection through its page message.
  assert.equal(await row.getByRole("button", { name: "+ Selected node" }).count(), 0);
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.listening.includes("desktop:editor_page_message"));
  await page.evaluate((s) => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:editor_page_message", { message: JSON.stringify({ editorSelection: s }) }), node);
  await row.getByRole("button", { name: "+ Selected node" }).click();
  await row.getByText("Node · Player").waitFor();
  await row.getByRole("button", { name: "+ Run errors" }).click();
  await row.getByText("Run errors · 1").waitFor();
  await row.getByRole("button", { name: "+ 2D view" }).click();
  const files = page.getByRole("list", { name: "Attachments" });
  await files.getByText("viewport_2d.png").waitFor();
  assert.deepEqual(await callsOf(page, "editor_capture"), [{ chatId: CHAT, target: "viewport_2d" }]);
  // A frame of the game: a click names the node under it, Attach stages it.
  await row.getByRole("button", { name: "+ Game frame" }).click();
  const frame = page.getByRole("group", { name: "The running game's frame" });
  const img = frame.getByRole("img", { name: "The running game's frame" });
  const box = await img.boundingBox();
  await img.click({ position: { x: Math.floor(box.width / 4), y: Math.floor(box.height / 2) } });
  await frame.getByText("In the frame I captured, I clicked Player (/root/Main/Player).").waitFor();
  const [pt] = await callsOf(page, "pick_game_point");
  assert.ok(Number.isInteger(pt.x) && Number.isInteger(pt.y) && pt.x >= 300 && pt.x < 340 && pt.y >= 300 && pt.y < 340, JSON.stringify(pt));
  await shot(page, "chat-composer-game-frame");
  assert.deepEqual(await axe(page), []);
  await frame.getByRole("button", { name: "Attach frame" }).click();
  await files.getByText(/^pasted-\d+\.png$/).waitFor();
  assert.equal(await frame.count(), 0);
  assert.deepEqual(await callsOf(page, "stage_pasted_attachment"), [{ data: FRAME.slice(FRAME.indexOf(",") + 1) }]);
  assert.equal((await callsOf(page, "release_game_frame")).length, 1);
  const text = page.getByRole("textbox", { name: "Message" });
  assert.equal(await text.inputValue(), "In the frame I captured, I clicked Player (/root/Main/Player).");
  await text.press("End");
  await text.pressSequentially(" Why can't it jump?");
  await text.press("Enter");
  await waitCalls(page, "send_director_message", 1);
  const [sent] = await callsOf(page, "send_director_message");
  assert.equal(
    sent.message,
    [
      "In the frame I captured, I clicked Player (/root/Main/Player). Why can't it jump?",
      "In the editor I selected the node Player (CharacterBody2D) at /root/Main/Player in res://main.tscn.",
      "The last run logged this error:\n```\nE 0:00:02 player.gd:7 Invalid call 'jump'\n```\nFind the cause in the game's scripts and scenes, fix it, and tell me what you changed.",
    ].join("\n\n"),
  );
  assert.equal(sent.attachments.length, 2);
  await done(p);
});

test("a game frame dropped is let go; no running game says why; no errors says so", async () => {
  const p = await chatPage({ state: { gameFrame: { image: FRAME, width: 2, height: 1, seconds: 1 } } });
  const { page } = p;
  const row = page.getByRole("group", { name: "Context for the next message" });
  await row.getByRole("button", { name: "+ Run errors" }).click();
  await page.getByText("The last run logged no errors.").waitFor();
  await row.getByRole("button", { name: "+ Game frame" }).click();
  const frame = page.getByRole("group", { name: "The running game's frame" });
  await frame.getByRole("button", { name: "Cancel" }).click();
  await waitCalls(page, "release_game_frame", 1);
  assert.equal(await frame.count(), 0);
  assert.deepEqual(await callsOf(page, "stage_pasted_attachment"), []);
  await page.evaluate(() => (window.__ZEMBROOK_FAKE_TURNS__.state.gameFrame = null));
  await row.getByRole("button", { name: "+ Game frame" }).click();
  await page.getByText(/^Couldn't capture that: /).waitFor();
  assert.equal(await frame.count(), 0);
  await done(p);
});
