// The window after the hosted editor closed, in Chromium against the fake
// web host: a chat that came back opens here with the draft it left; an
// uninstall goes home.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { done, fakePage, startHarness } from "./harness.mjs";
import { CHATS, signedOutStart } from "../../../tests/fakes/web-host/scenarios.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

test("a chat back from the editor opens here with its pending draft; an uninstall goes home", async () => {
  const chatId = CHATS[0].id;
  const p = await fakePage(h, signedOutStart({ take_pending_composer_draft: [{ value: "make the bats faster" }, { value: null }] }));
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.listening.includes("desktop:editor_host_closed"));
  await page.evaluate((id) => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:editor_host_closed", { chatId: id, exitCode: 0, terminatedByApp: false, turnRunning: false, asChat: true, windowVisible: true }), chatId);
  const box = page.getByRole("textbox", { name: "Message" });
  await box.waitFor();
  assert.equal(await box.inputValue(), "make the bats faster");
  assert.deepEqual(await p.calls("take_pending_composer_draft"), [{ chatId }]);
  await page.evaluate((id) => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:editor_host_closed", { chatId: id, uninstall: true }), chatId);
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  assert.equal(await box.count(), 0);
  await done(p);
});
