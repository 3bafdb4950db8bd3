// More of the composer in Chromium against the fake host, on Playwright's
// clock: messages sent into a running turn and watched until it takes
// them, a computer file picked as an "@" asset, and the context chips of
// the editor's selection, the last run's errors and captures.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startHarness } from "./harness.mjs";
import { CHATS } from "../../../tests/fakes/web-host/scenarios.mjs";
import { CHAT, axe, chatPage as openChatPage, done, run, shot } from "./chatPage.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const chatPage = (data, options) => openChatPage(h, data, options);
const callsOf = (page, cmd) => page.evaluate((c) => window.__ZEMBROOK_FAKE_HOST__.callsOf(c), cmd);
const waitCalls = (page, cmd, n) => page.waitForFunction(([c, k]) => window.__ZEMBROOK_FAKE_HOST__.callsOf(c).length >= k, [cmd, n]);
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
  assert.deepEqual(Object.values(await stored(page)).map((q) => q.joining.map((j) => j.message.text)), [["Also add coins"]]);
  // The turn ends; the message still waits for the grace time.
  await run(page, 2800);
  await page.getByRole("button", { name: "Send", exact: true }).waitFor();
  await run(page, 2500);
  assert.equal((await callsOf(page, "send_director_message")).length, 1);
  await run(page, 600);
  await waitCalls(page, "send_director_message", 2);
  assert.deepEqual((await callsOf(page, "send_director_message")).map((s) => s.message), ["Build a level", "Also add coins"]);
  assert.equal(await joiningRow.count(), 0);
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
