// The help commands through the palette, in Chromium against the fake host.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { done, fakePage, startHarness } from "./harness.mjs";
import { signedOutStart } from "../../../tests/fakes/web-host/scenarios.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

test("help commands from the palette: documentation opens outside, a check for updates is the menu's", async () => {
  const p = await fakePage(h, signedOutStart());
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  const run = async (query, label) => {
    await page.keyboard.press("Control+Shift+P");
    const input = page.getByRole("combobox", { name: "Type a command" });
    await input.fill(query);
    assert.match(await page.locator("[role=option]").first().textContent(), new RegExp(`^${label}`));
    await page.keyboard.press("Enter");
  };
  await run("manual", "Documentation");
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("open_external_link").length === 1);
  assert.deepEqual(await p.calls("open_external_link"), [{ url: "https://zembrook.com/docs" }]);
  const before = (await p.calls("check_local_update")).length;
  await run("check for up", "Check for updates");
  await page.waitForFunction((n) => window.__ZEMBROOK_FAKE_HOST__.callsOf("check_local_update").length > n, before);
  assert.deepEqual((await p.calls("check_local_update")).at(-1), { source: "menu" });
  await done(p);
});
