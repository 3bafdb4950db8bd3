// The update-required dialog's download and its questions, in Chromium
// against the fake web host.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { axeSerious, done, fakePage, screenshot, startHarness } from "./harness.mjs";
import { fakeHostScript, signedOutStart, snapshot } from "../../../tests/fakes/web-host/scenarios.mjs";
import { chatPage } from "./chatPage.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const required = { update_requirement: { value: { runningVersion: "2.0.0", minimumSupported: "3.0.0", required: true, overridden: false } } };
const available = { phase: "available", restartRequired: false, targetVersion: "3.8.0", currentVersion: "2.0.0", downloadBytes: 0 };
const MB = 1e6;

test("the required download: progress while fetching, the press waits, a running turn asks first", async () => {
  const p = await fakePage(
    h,
    signedOutStart({
      ...required,
      local_update_status: { value: available },
      check_local_update: { value: available },
      required_update_fetch: { value: { state: "fetching", totalBytes: 100 * MB, fetchedBytes: 10 * MB, reason: null } },
      turn_running: { value: true },
      install_local_update: { pending: true },
    }),
    { clock: true },
  );
  const { page } = p;
  const dialog = page.getByRole("alertdialog", { name: "Update required" });
  await dialog.getByText("Downloading… 10 MB of 100 MB").waitFor();
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.load({ required_update_fetch: { value: { state: "fetching", totalBytes: 100e6, fetchedBytes: 40e6, reason: null } } }));
  await page.clock.runFor(3000);
  await dialog.getByText(/^Downloading… 40 MB of 100 MB · (Less than a minute left|About \d+ min left)$/).waitFor();
  assert.equal(await dialog.getByRole("progressbar", { name: "Downloading the update" }).count(), 1);
  await screenshot(page, "update-required-downloading");

  await dialog.getByRole("button", { name: "Update now" }).click();
  await dialog.getByRole("button", { name: "Updating…" }).waitFor();
  assert.deepEqual(await p.calls("install_local_update"), []);
  const answered = (await p.calls("report_unsigned_desktop_event")).filter((a) => a.eventName === "desktop.update_required_answered");
  assert.deepEqual(answered, [{ eventName: "desktop.update_required_answered", metadata: { choice: "update" } }]);
  // The download finishes: the install starts, but a turn is running.
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.load({ required_update_fetch: { value: { state: "ready", totalBytes: 100e6, fetchedBytes: 100e6, reason: null } } }));
  await page.clock.runFor(1000);
  await dialog.getByText("Zembrook is still building your game. Updating now stops the turn.").waitFor();
  assert.deepEqual(await p.calls("install_local_update"), []);
  await page.waitForFunction(() => document.activeElement?.textContent === "Update now");
  await page.keyboard.press("Enter");
  await dialog.getByText("Preparing to install…").waitFor();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.pendingCount("install_local_update") === 1);
  assert.deepEqual(await p.calls("install_local_update"), [{ trigger: "required" }]);
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.release("install_local_update", { refuse: "update_install_failed: helper exited" }));
  await dialog.getByRole("button", { name: "Try again" }).waitFor();
  await dialog.getByRole("button", { name: "Download from zembrook.com" }).click();
  assert.deepEqual(await p.calls("open_external_link"), [{ url: "https://zembrook.com/download" }]);
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "update-required-failed");
  await done(p);
});

test("Quit during a turn asks, and confirming quits without asking again; nothing newer is said", async () => {
  const p = await fakePage(
    h,
    signedOutStart({
      ...required,
      required_update_fetch: { value: { state: "unavailable", totalBytes: null, fetchedBytes: null, reason: "none" } },
      turn_running: { value: true },
      quit_app: { value: null },
    }),
  );
  const { page } = p;
  const dialog = page.getByRole("alertdialog", { name: "Update required" });
  await dialog.waitFor();
  await dialog.getByRole("button", { name: "Update now" }).click();
  await dialog.getByText("No newer version is published yet.").waitFor();
  await dialog.getByRole("button", { name: "Quit" }).click();
  await dialog.getByText("Zembrook is still building your game. Quitting now stops the turn.").waitFor();
  assert.deepEqual(await p.calls("quit_app"), []);
  await dialog.getByRole("button", { name: "Quit" }).click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("quit_app").length === 1);
  assert.equal((await p.calls("turn_running")).length, 1);
  await done(p);
});

test("the dock control shows the ready card's face and installs with the dock's trigger", async () => {
  const table = signedOutStart({ local_update_status: { value: available }, check_local_update: { value: available }, install_local_update: { pending: true } });
  const p = await fakePage(h, null, { init: `window.__ZEMBROOK_BRIDGE__ = {};\n${fakeHostScript(table)}` });
  const { page } = p;
  const control = page.locator(".zb-dock-update");
  await control.waitFor();
  assert.equal(await control.textContent(), "↓Update to 3.8.0");
  assert.equal(await control.getAttribute("title"), "Opens the download in your browser.");
  await control.click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.pendingCount("install_local_update") === 1);
  assert.deepEqual(await p.calls("install_local_update"), [{ trigger: "dock" }]);
  assert.equal(await control.textContent(), "Updating to 3.8.0…");
  assert.equal(await control.getAttribute("aria-disabled"), "true");
  // A press while pressing does nothing.
  await control.dispatchEvent("click");
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.release("install_local_update", { refuse: "update_editor_unsaved: scene" }));
  await page
    .getByRole("alert")
    .getByText("Some scenes can't be saved without you: one never saved, or one whose file changed on disk. Save them in the editor, then press Update again.")
    .waitFor();
  await page.getByText("Update to 3.8.0", { exact: false }).first().waitFor();
  assert.equal((await p.calls("install_local_update")).length, 1);
  await done(p);
});

test("a failed install offers the installer: busy while it runs, the hand-off after, an editor refusal said in words", async () => {
  const failed = { phase: "failed", restartRequired: false, targetVersion: "3.8.0", currentVersion: "3.7.8", errorCode: "update_helper_exited" };
  const p = await fakePage(
    h,
    signedOutStart({
      local_update_status: { value: failed },
      check_local_update: { value: failed },
      install_update_via_installer: [{ pending: true }, { refuse: "update_editor_unreachable: no answer" }],
    }),
  );
  const { page } = p;
  const card = page.locator(".zb-update-card");
  await card.getByText("Update couldn't install").waitFor();
  await card.getByText("Try again, or install it directly").waitFor();
  const direct = page.getByRole("button", { name: "Install it directly", exact: true });
  await direct.click();
  await card.getByText("Updating to 3.8.0…").waitFor();
  await card.getByText("Opening the download in your browser…").waitFor();
  assert.equal(await direct.isDisabled(), true);
  assert.equal(await direct.getAttribute("title"), "The update is already under way.");
  assert.deepEqual(await p.calls("note_update_reopen_chat"), [{ chatId: null }]);
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "update-installer-pressing");
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.release("install_update_via_installer", { value: null }));
  await page.getByRole("status").getByText("The download page is open in your browser.", { exact: false }).waitFor();
  await card.getByText("Update couldn't install").waitFor();

  await direct.click();
  await page
    .getByRole("alert")
    .getByText("Zembrook can't reach the Godot editor to save your work, so nothing was closed. Save your work in the editor and close it, then press Update again.")
    .waitFor();
  assert.equal(await direct.isDisabled(), false);
  assert.equal((await p.calls("install_update_via_installer")).length, 2);
  assert.deepEqual(await p.calls("install_local_update"), []);
  await done(p);
});

test("Check for updates waits out a busy service and then says it is already at work", async () => {
  const p = await fakePage(h, signedOutStart({ check_local_update: { refuse: "update_service_busy: downloading" } }), { clock: true });
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.keyboard.press("Control+Shift+P");
  await page.getByRole("combobox", { name: "Type a command" }).fill("check for up");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("check_local_update").some((a) => a.source === "menu"));
  await page.clock.runFor(11 * 1500);
  await page.getByRole("status").getByText("Zembrook is already checking for or downloading an update. It shows here when it finishes.").waitFor();
  const menu = (await p.calls("check_local_update")).filter((a) => a.source === "menu");
  assert.equal(menu.length, 12);
  await done(p);
});

test("in a chat the back control carries a dot while an update is ready", async () => {
  const p = await chatPage(h, { table: { local_update_status: { value: available }, check_local_update: { value: available } } });
  const { page } = p;
  const back = page.locator(".zb-back");
  await back.locator(".zb-update-dot").waitFor();
  assert.equal(await back.textContent(), "HomeUpdate available");
  assert.equal(await page.getByRole("button", { name: "Home Update available" }).count(), 1);
  await done(p);
});

test("a fresh install holds the update card until its first turn ends, heard from another page", async () => {
  const p = await fakePage(h, signedOutStart({ app_snapshot: { value: snapshot([]) }, local_update_status: { value: available }, check_local_update: { value: available } }));
  const { page } = p;
  const key = "zembrook.desktop.install-first-message.v1";
  await page.waitForFunction((k) => localStorage.getItem(k) !== null, key);
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("check_local_update").length >= 1);
  assert.equal(await page.locator(".zb-update-card").count(), 0);
  // The editor's dock ends the first turn.
  await page.evaluate((k) => {
    const r = JSON.parse(localStorage.getItem(k));
    const next = JSON.stringify({ ...r, sentAt: Date.now(), turnEndedAt: Date.now() });
    localStorage.setItem(k, next);
    window.dispatchEvent(new StorageEvent("storage", { key: k, newValue: next }));
  }, key);
  await page.locator(".zb-update-card").getByText("Update to 3.8.0").waitFor();
  await done(p);
});
