// The composer's remaining paths in Chromium against the fake host, on
// Playwright's clock: the suggested next step taken with Tab, queue rows
// dragged by their grip, a picture pasted for a model that cannot see it,
// a refused Build/Ask pick, pictures under a sent message, the take-back
// refusal that goes after 5 s, and a draft kept across a quick switch of
// chat.
import { test } from "node:test";
import assert from "node:assert/strict";
import { CHATS } from "../../../tests/fakes/web-host/scenarios.mjs";
import { axe, callsOf, CHAT, chatPages, done, run, pastePicture, waitCalls } from "./chatPage.mjs";

const chatPage = chatPages();
const turn = (at, result = {}) => ({ steps: [{ at, result: { assistantText: "", ...result } }] });
const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

test("the suggested next step is ghost text: Tab takes it, Escape hides it", async () => {
  const steps = turn(200, { assistantText: "Built.", nextSteps: [{ label: "Publish a page", publishKind: "steam_page" }, { label: "Add a boss" }] });
  const p = await chatPage({ scripts: [steps] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Build a level");
  await box.press("Enter");
  await run(page, 600);
  await page.waitForFunction(() => document.querySelector("textarea.zb-composer-box")?.placeholder === "Add a boss");
  await page.getByText("Tab takes the suggestion · Esc hides it").waitFor();
  await box.press("Tab");
  assert.equal(await box.inputValue(), "Add a boss");
  await box.fill("");
  await box.press("Escape");
  await page.waitForFunction(() => document.querySelector("textarea.zb-composer-box")?.placeholder !== "Add a boss");
  await box.press("Tab");
  assert.equal(await box.inputValue(), "");
  await done(p);
});

test("queue rows move by their grip: dragged onto another row, or Arrow Up/Down", async () => {
  const p = await chatPage({ scripts: [turn(5000)] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Build a level");
  await box.press("Enter");
  await run(page, 400);
  for (const t of ["One", "Two", "Three"]) {
    await box.fill(t);
    await box.press("Enter");
  }
  const rows = () => page.locator(".zb-queue-text").allInnerTexts();
  await page.getByRole("region", { name: "3 queued · sends when this turn ends" }).waitFor();
  const grip = (t) => page.locator(".zb-queue-row", { hasText: t }).getByRole("button", { name: "Drag to reorder, or press ↑ ↓" });
  await grip("Three").dragTo(page.locator(".zb-queue-row", { hasText: "One" }));
  await page.waitForFunction(() => [...document.querySelectorAll(".zb-queue-text")].map((e) => e.textContent).join() === "Three,One,Two");
  await grip("Two").press("ArrowUp");
  assert.deepEqual(await rows(), ["Three", "Two", "One"]);
  // The order is what storage keeps.
  const stored = await page.evaluate((id) => JSON.parse(localStorage.getItem("zembrook.desktop.queued-sends.v1"))[`local:${id}`].messages.map((m) => m.message.text), CHAT);
  assert.deepEqual(stored, ["Three", "Two", "One"]);
  await done(p);
});

test("a picture pasted for a model that cannot see pictures is not staged and says why", async () => {
  const chats = CHATS.map((c, i) => (i === 0 ? { ...c, modelKey: "deepseek:deepseek-flash", reasoningEffort: null } : c));
  const p = await chatPage({ chats });
  const { page } = p;
  await pastePicture(page);
  await page.getByRole("status").filter({ hasText: "This model can't see images. Remove the image, or pick a model that can." }).waitFor();
  assert.deepEqual(await callsOf(page, "stage_pasted_attachment"), []);
  assert.equal(await page.getByRole("list", { name: "Attachments" }).count(), 0);
  await done(p);
});

test("a Build/Ask pick the program refuses goes back, is said and is reported", async () => {
  const p = await chatPage({ load: { set_chat_turn_mode: { refuse: "chat_not_found:gone" } } });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.press("Control+Shift+A");
  await page.getByText("Build or Ask couldn't be kept. Try again.").waitFor();
  await page.getByRole("button", { name: /^Mode · Ctrl\+Shift\+A: Build$/ }).waitFor();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("report_unsigned_desktop_event").some((e) => e.eventName === "desktop.action_failed"));
  const failed = (await callsOf(page, "report_unsigned_desktop_event")).filter((e) => e.eventName === "desktop.action_failed").map((e) => e.properties ?? e.props ?? e);
  assert.ok(
    failed.some((f) => JSON.stringify(f).includes('"set_turn_mode"')),
    JSON.stringify(failed),
  );
  await done(p);
});

test("pictures of a sent message show under it; pressed, at full size; one the store lost shows its name", async () => {
  const img = (name, sha256) => ({ kind: "image", displayName: name, byteLength: 10, sha256 });
  const messages = [
    { id: "u1", role: "user", content: "Like these", attachments: [img("kept.png", "a".repeat(64)), img("lost.png", "b".repeat(64)), { kind: "text", displayName: "notes.txt", byteLength: 3 }] },
    { id: "a1", role: "assistant", content: "Got them." },
  ];
  const p = await chatPage({ messages, state: { images: { ["a".repeat(64)]: { thumb: PNG, full: PNG } } } });
  const { page } = p;
  const thumb = page.getByRole("button", { name: "Show kept.png at full size" });
  await thumb.getByRole("img", { name: "kept.png" }).waitFor();
  await page.locator(".zb-user").getByText("lost.png").waitFor();
  await page.locator(".zb-user").getByText("notes.txt").waitFor();
  await thumb.click();
  await page.getByRole("button", { name: "Show kept.png smaller" }).waitFor();
  const reads = await callsOf(page, "message_image");
  assert.deepEqual(reads.filter((r) => r.sha256 === "a".repeat(64)).map((r) => r.full), [false, true]);
  assert.deepEqual(await axe(page), []);
  await done(p);
});

test("a queued message that cannot come back into a full box says so for 5 s", async () => {
  const p = await chatPage({ scripts: [turn(20_000)] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Build a level");
  await box.press("Enter");
  await run(page, 400);
  await box.fill("Queued one");
  await box.press("Enter");
  await box.fill("Typed meanwhile");
  await page.locator(".zb-queue-row", { hasText: "Queued one" }).getByRole("button", { name: "Remove from queue" }).click();
  const said = page.getByText("Couldn't remove it from the queue: the message box isn't empty. Send or clear what's in it first.");
  await said.waitFor();
  await run(page, 4900);
  assert.equal(await said.count(), 1);
  await run(page, 200);
  await said.waitFor({ state: "detached" });
  assert.equal(await box.inputValue(), "Typed meanwhile");
  await done(p);
});

test("a draft typed just before a switch of chat is kept", async () => {
  const p = await chatPage();
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Half a thought");
  // Within the 300 ms the draft waits, another chat opens.
  await page.getByRole("navigation", { name: "All chats" }).getByRole("button", { name: /^Cave Diver/ }).first().click();
  await page.locator(`.zb-chat[data-session="${CHATS[1].id}"]`).waitFor();
  assert.equal(await page.evaluate((id) => localStorage.getItem(`zembrook.desktop.composer-draft.v1:${encodeURIComponent(`local:${id}`)}`), CHAT), "Half a thought");
  await done(p);
});

test("signed out: Send opens the sign-in and the message goes once it completes", async () => {
  const table = {
    start_guest_session: { refuse: "account_guest_http_404" },
    start_account_sign_in: { value: { attemptId: "att-1", phase: "awaitingBrowser", userCode: "WXYZ-1234", authorizeUrl: "https://zembrook.com/device" } },
    account_sign_in_attempt: { pending: true },
  };
  const p = await chatPage({ table, scripts: [turn(100)] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Make the sky red");
  await box.press("Enter");
  await waitCalls(page, "start_account_sign_in", 1);
  assert.deepEqual(await callsOf(page, "start_account_sign_in"), [{ trigger: "composer" }]);
  assert.equal(await page.evaluate((id) => sessionStorage.getItem(`zembrook.pending-first-send:local:${id}`), CHAT), "1");
  assert.equal((await callsOf(page, "send_director_message")).length, 0);
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.load({ verify_account_session: { value: { authenticated: true } } }));
  // The attempt is asked after on the page's clock.
  for (let i = 0; i < 20 && !(await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.pendingCount("account_sign_in_attempt"))); i++) await run(page, 500);
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.pendingCount("account_sign_in_attempt") === 1);
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.release("account_sign_in_attempt", { value: { attemptId: "att-1", phase: "signedIn" } }));
  await waitCalls(page, "send_director_message", 1);
  assert.equal((await callsOf(page, "send_director_message"))[0].message, "Make the sky red");
  assert.equal(await page.evaluate((id) => sessionStorage.getItem(`zembrook.pending-first-send:local:${id}`), CHAT), null);
  await done(p);
});
