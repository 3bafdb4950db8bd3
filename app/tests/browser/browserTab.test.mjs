// The page as a browser tab of a remote session: the broker's routes are
// served by the test, the session's pages by a stand-in site.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { axeSerious, done, fakePage, scaled, screenshot, startHarness } from "./harness.mjs";
import { chatPage as openChatPage, run } from "./chatPage.mjs";
import { fakeHostScript, signedOutStart } from "../../../tests/fakes/web-host/scenarios.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const SITE = "https://accounts.example.test";
const browserTab = { browser_host: { value: { browser: true } }, start_guest_session: { refuse: "account_guest_http_404" } };

// A broker whose opened list the test fills; every ask is recorded.
function broker() {
  const opened = [];
  const asked = [];
  const base = 3;
  return {
    opened,
    asked,
    async routes(context) {
      // A stand-in for the browser's pop-up blocker, turned on by the test:
      // the page's evaluations in a test count as gestures, so the real one
      // would let every tab through.
      await context.addInitScript(() => {
        const open = window.open.bind(window);
        window.__blockTabs = false;
        window.open = (...args) => (window.__blockTabs ? null : open(...args));
      });
      await context.route(`${SITE}/**`, (route) => route.fulfill({ status: 200, contentType: "text/html", body: "<title>Sign in</title><p>Sign in</p>" }));
      await context.route("**/__broker/status*", (route) => route.fulfill({ json: { live: true, state: "ready" } }));
      await context.route("**/__broker/opened*", (route) => {
        const after = Number(new URL(route.request().url()).searchParams.get("after"));
        asked.push(after);
        route.fulfill({ json: { next: base + opened.length, urls: opened.slice(Math.max(0, after - base)) } });
      });
    },
  };
}

test("a sign-in press opens a blank tab that the page the session opened fills, cut off from this page", async () => {
  const b = broker();
  const p = await fakePage(
    h,
    signedOutStart({
      ...browserTab,
      begin_account_sign_in: { value: { attemptId: "att-1", phase: "awaitingBrowser", userCode: "WXYZ-1234", authorizeUrl: `${SITE}/device` } },
      account_sign_in_attempt: { pending: true },
    }),
    { routes: (c) => b.routes(c) },
  );
  const { page, context } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  // The first answer only sets the cursor, kept for this tab's session.
  await page.waitForFunction(() => sessionStorage.getItem("zembrook.browser.openedNext") === "3");
  const popup = context.waitForEvent("page");
  await page.getByRole("button", { name: "Account and help" }).click();
  await page.getByRole("menuitem", { name: "Sign in" }).click();
  const tab = await popup;
  await tab.waitForFunction(() => document.body.textContent === "Opening…");
  b.opened.push(`${SITE}/device?code=WXYZ-1234`, "javascript:alert(1)");
  await tab.waitForURL(`${SITE}/device?code=WXYZ-1234`);
  assert.equal(await tab.evaluate(() => window.opener), null);
  assert.ok(b.asked.slice(1).every((n) => n === 3 || n === 5), `asked ${b.asked}`);
  // The unsafe address opened nothing: the only other page is this one.
  assert.equal(context.pages().length, 2);
  // The card speaks of the new tab, and the browser tab's form of the start ran.
  await page.getByRole("heading", { name: "Continue in the new tab" }).waitFor();
  await page.getByText("Sign in or create your account on zembrook.com. Your game stays here.").waitFor();
  await page.getByRole("status").getByText("Waiting for sign-in…").waitFor();
  await page.getByText("Continues in a new tab").waitFor();
  assert.equal((await p.calls("begin_account_sign_in")).length, 1);
  assert.equal((await p.calls("start_account_sign_in")).length, 0);
  await tab.close();
  await done(p);
});

test("a page the session opens with no press waiting is offered in a notice whose button opens it", async () => {
  const b = broker();
  const p = await fakePage(h, signedOutStart(browserTab), { routes: (c) => b.routes(c) });
  const { page, context } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.waitForFunction(() => sessionStorage.getItem("zembrook.browser.openedNext") === "3");
  await page.evaluate(() => (window.__blockTabs = true));
  b.opened.push(`${SITE}/account`);
  // The poll comes round within 5 s.
  await page.getByText("Your browser blocked a new tab.").waitFor();
  assert.equal(context.pages().length, 1);
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "browser-blocked-tab");
  await page.evaluate(() => (window.__blockTabs = false));
  const popup = context.waitForEvent("page");
  await page.getByRole("button", { name: "Open accounts.example.test" }).click();
  const tab = await popup;
  await tab.waitForURL(`${SITE}/account`);
  await page.getByText("Your browser blocked a new tab.").waitFor({ state: "detached" });
  await tab.close();
  await done(p);
});

test("of two tabs, the one with older input leaves a page to the other", async () => {
  const b = broker();
  const table = signedOutStart(browserTab);
  const p = await fakePage(h, table, { routes: (c) => b.routes(c) });
  const { page, context } = p;
  const other = await context.newPage();
  other.on("pageerror", (e) => p.errors.push(String(e)));
  await other.addInitScript(fakeHostScript(table));
  await other.goto(h.origin + "/");
  const notice = (pg) => pg.getByText("Your browser blocked a new tab.");
  for (const pg of [page, other]) {
    await pg.getByRole("heading", { name: "Other projects" }).waitFor();
    await pg.waitForFunction(() => sessionStorage.getItem("zembrook.browser.openedNext") === "3");
  }
  for (const pg of [page, other]) await pg.evaluate(() => (window.__blockTabs = true));
  await page.keyboard.press("a");
  await other.mouse.click(5, 400);
  b.opened.push(`${SITE}/account`);
  await notice(other).waitFor({ timeout: scaled(15_000) });
  await page.waitForFunction(() => sessionStorage.getItem("zembrook.browser.openedNext") === "4", null, { timeout: scaled(15_000) });
  assert.equal(await notice(page).count(), 0);
  assert.equal(context.pages().length, 2);
  await done(p);
});

test("a send while the session is away waits and goes once it is back; one the session drops comes back into the draft", async () => {
  const status = { now: { live: true, state: "ready" } };
  const resumes = [];
  const routes = async (context) => {
    await context.route("**/__broker/opened*", (route) => route.fulfill({ json: { next: 0, urls: [] } }));
    await context.route("**/__broker/status*", (route) => route.fulfill({ json: status.now }));
    await context.route("**/__broker/resume", (route) => {
      resumes.push(route.request().method());
      route.fulfill({ json: { live: false, state: "stopped", stopReason: "start_failed" } });
    });
  };
  const reply = { steps: [{ at: 100, message: { id: "r1", role: "assistant", content: "Done." } }, { at: 200, result: { assistantText: "Done." } }] };
  const p = await openChatPage(h, { table: browserTab, scripts: [reply] }, { routes });
  const { page } = p;
  const sends = () => p.calls("send_director_message");
  const connection = (connected) =>
    page.evaluate((c) => dispatchEvent(new CustomEvent("zembrook:bridge-connection", { detail: { connected: c, code: 1006 } })), connected);
  const box = page.getByRole("textbox", { name: "Message" });

  await connection(false);
  await page.getByText("Connection lost. Reconnecting…").waitFor();
  await box.fill("Make the bats faster");
  await box.press("Enter");
  assert.equal(await box.inputValue(), "");
  assert.deepEqual(await sends(), []);
  await connection(true);
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("send_director_message").length === 1);
  assert.equal((await sends())[0].message, "Make the bats faster");
  await page.getByText("Connection lost. Reconnecting…").waitFor({ state: "detached" });

  // Away again, and the session stopped: a held send wakes it, the wake
  // fails, and the send comes back.
  status.now = { live: false, state: "stopped", stopReason: "idle" };
  await connection(false);
  await run(page, 3000);
  await page.getByText("Zembrook paused").waitFor();
  await box.fill("Add a second cave");
  await box.press("Enter");
  assert.equal(await box.inputValue(), "");
  // The wake failed: reconnecting again until the next poll finds it stopped.
  await page.getByText("Connection lost. Reconnecting…").waitFor();
  await run(page, 3000);
  await page.getByText("Couldn’t start Zembrook again").waitFor();
  assert.equal(await box.inputValue(), "Add a second cave");
  assert.equal((await sends()).length, 1);
  assert.deepEqual(resumes, ["POST"]);
  await done(p);
});

test("in a game, the palette's game rows download the project as a zip, hold the web build and rename the game", async () => {
  const routes = async (context) => {
    await context.route("**/__broker/opened*", (route) => route.fulfill({ json: { next: 0, urls: [] } }));
    await context.route("**/__broker/status*", (route) => route.fulfill({ json: { live: true, state: "ready" } }));
  };
  const table = {
    ...browserTab,
    browser_download_prepare: { value: { downloadId: "d1", fileName: "../Star Hopper.zip", bytes: 4, chunks: 2 } },
    browser_download_part: { fn: (args) => ({ value: { base64: args.index === 0 ? "UEs=" : "AwQ=" } }) },
    rename_project_config_name: { fn: (args) => ({ value: { settings: { "application/config/name": String(args.name) } } }) },
  };
  const p = await openChatPage(h, { table }, { routes });
  const { page } = p;
  // The palette runs its pick on the next turn of the event loop: the clock runs.
  await page.clock.resume();
  const palette = async (query) => {
    await page.keyboard.press("Control+Shift+P");
    await page.getByRole("combobox", { name: "Type a command" }).fill(query);
  };
  await palette("download");
  assert.deepEqual(await page.locator("[role=option]").allInnerTexts().then((t) => t.map((x) => x.split("\n")[0])), ["Download project"]);
  const saved = page.waitForEvent("download");
  await page.keyboard.press("Enter");
  const download = await saved;
  assert.equal(download.suggestedFilename(), "Star Hopper.zip");
  assert.deepEqual(await p.calls("browser_download_part"), [
    { downloadId: "d1", index: 0 },
    { downloadId: "d1", index: 1 },
  ]);
  assert.equal((await p.calls("browser_download_prepare"))[0].kind, "project");

  await palette("rename");
  await page.keyboard.press("Enter");
  const dialog = page.getByRole("dialog", { name: "Rename Star Hopper" });
  await dialog.getByRole("textbox", { name: "Project name" }).fill("Star Hopper 2");
  await dialog.getByRole("button", { name: "Rename" }).click();
  await page.getByText("Renamed to Star Hopper 2.").waitFor();
  assert.deepEqual(await p.calls("rename_project_config_name"), [{ folderPath: "/home/me/games/Star Hopper", name: "Star Hopper 2" }]);
  await done(p);
});
