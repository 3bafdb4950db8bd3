// The queue on the hosted models in Chromium against the fake host, on
// Playwright's clock: its header names the helper agents the turn waits
// for, "Send now" marks a message to go first when the turn ends (the
// hosted models take nothing into a running turn), and a send whose
// Asset Browser copy is pending says so.
import { test } from "node:test";
import assert from "node:assert/strict";
import { callsOf, CHAT, chatPages, done, run, waitCalls } from "./chatPage.mjs";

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
