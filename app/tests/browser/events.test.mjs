// Product events in Chromium: each row drives the page against the fake
// web host and compares the usage rows it recorded, by name, in order.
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

const noGuest = { start_guest_session: { refuse: "account_guest_http_404" } };
const release = (page, cmd, value) =>
  page.waitForFunction((c) => window.__ZEMBROOK_FAKE_HOST__.pendingCount(c) === 1, cmd).then(() => page.evaluate(([c, v]) => window.__ZEMBROOK_FAKE_HOST__.release(c, { value: v }), [cmd, value]));
const home = (page) => page.getByRole("heading", { name: "Other projects" }).waitFor();
const created = { id: "chat_00000000-0000-4000-8000-0000000000cc", title: "Moon Base", folderPath: "/home/me/games/Moon Base", folderFilesystemIdentity: "fs", createdAt: "2026-03-02T10:00:00Z", updatedAt: "2026-03-02T10:00:00Z", appServerThreadId: null, projectIdentity: null };

const ROWS = [
  {
    name: "start-up reports the shell ready once, with its steps",
    names: ["desktop.shell_ready"],
    table: {},
    act: home,
    expect: (events) => {
      assert.equal(events.length, 1);
      assert.equal(events[0].metadata.host, "window");
      assert.deepEqual(Object.keys(events[0].metadata.steps).sort(), ["account", "guest", "projects", "ready", "update"]);
      assert.ok(Object.values(events[0].metadata.steps).every((ms) => typeof ms === "number" && ms >= 0));
    },
  },
  {
    name: "a sign-in through the browser: started, completing once, returned",
    names: ["desktop.sign_in_handoff"],
    table: {
      ...noGuest,
      start_account_sign_in: { value: { attemptId: "att-1", phase: "awaitingBrowser", userCode: "WXYZ-1234", authorizeUrl: "https://zembrook.com/device" } },
      account_sign_in_attempt: { pending: true },
    },
    act: async (page) => {
      await home(page);
      await page.getByRole("button", { name: "Sign in" }).click();
      await page.getByText("WXYZ-1234").waitFor();
      // Pressing again opens the browser page again.
      await page.locator(".zb-gate").getByRole("button", { name: "Try again" }).click();
      await release(page, "account_sign_in_attempt", { attemptId: "att-1", phase: "completing" });
      await page.getByRole("heading", { name: "Signing in…" }).waitFor();
      await release(page, "account_sign_in_attempt", { attemptId: "att-1", phase: "completing" });
      await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.load({ verify_account_session: { value: { authenticated: true } } }));
      await release(page, "account_sign_in_attempt", { attemptId: "att-1", phase: "signedIn" });
      await page.locator(".zb-gate").waitFor({ state: "detached" });
    },
    expect: [
      { outcome: "started", trigger: "launch_card" },
      { outcome: "reopened", trigger: "launch_card" },
      { outcome: "completing", trigger: "launch_card" },
      { outcome: "returned", trigger: "launch_card" },
    ],
  },
  {
    name: "a sign-in that cannot start, then one cancelled, then one the program fails",
    names: ["desktop.sign_in_handoff"],
    table: {
      ...noGuest,
      start_account_sign_in: [
        { refuse: "account_sign_in_browser_open_failed: no handler" },
        { value: { attemptId: "att-2", phase: "awaitingBrowser", userCode: null, authorizeUrl: null } },
        { value: { attemptId: "att-3", phase: "awaitingBrowser", userCode: null, authorizeUrl: null } },
      ],
      // The cancelled attempt's polls stay open; the last one fails.
      account_sign_in_attempt: {
        fn: (args) => (args.attemptId === "att-3" ? { value: { attemptId: "att-3", phase: "failed", failureCode: "account_sign_in_timed_out", failureDetail: "expired" } } : { pending: true }),
      },
      cancel_account_sign_in: { value: { attemptId: "att-2", disposition: "accepted" } },
    },
    act: async (page) => {
      await home(page);
      await page.getByRole("button", { name: "Account and help" }).click();
      await page.getByRole("menuitem", { name: /^Sign in/ }).click();
      await page.getByRole("heading", { name: "Sign-in didn’t finish" }).waitFor();
      await page.locator(".zb-gate").getByRole("button", { name: "Try again" }).click();
      await page.getByRole("heading", { name: "Continue in browser" }).waitFor();
      await page.keyboard.press("Escape");
      await page.locator(".zb-gate").waitFor({ state: "detached" });
      await page.getByRole("button", { name: "Sign in" }).click();
      await page.getByRole("heading", { name: "Sign-in didn’t finish" }).waitFor();
    },
    expect: [
      { outcome: "start_failed", trigger: "account_menu", reason: "account_sign_in_browser_open_failed" },
      { outcome: "started", trigger: null },
      { outcome: "cancelled", trigger: null },
      { outcome: "started", trigger: "launch_card" },
      { outcome: "failed", trigger: "launch_card", reason: "account_sign_in_timed_out", detail: "expired" },
    ],
  },
  {
    name: "Ctrl+, opens Settings and says so",
    names: ["settings_shortcut"],
    table: {},
    act: async (page) => {
      await home(page);
      await page.keyboard.press("Control+,");
      await page.getByRole("dialog", { name: "Settings" }).waitFor();
    },
    expect: [{}],
  },
  {
    name: "a project made in the default folder, then one the program refuses",
    names: ["desktop.first_project_created", "desktop.first_project_failed"],
    table: {
      default_project_parent_folder: { value: "/home/me/games" },
      create_project_chat: [{ value: { chat: created, folderPath: created.folderPath } }, { refuse: "project_parent_unavailable: Permission denied (os error 13)" }],
    },
    act: async (page) => {
      await home(page);
      for (const name of ["Moon Base", "Moon Base 2"]) {
        await page.keyboard.press("Control+n");
        const dialog = page.getByRole("dialog", { name: "New project" });
        await dialog.getByText("Creates /home/me/games/New Game Project").waitFor();
        await dialog.getByLabel("Project name").fill(name);
        await dialog.getByRole("button", { name: "Create" }).click();
        if (name === "Moon Base") await dialog.waitFor({ state: "detached" });
        else await dialog.getByText("Zembrook couldn’t open that folder. Choose another location and try again.").waitFor();
      }
    },
    expect: (events) => {
      assert.equal(events.length, 2);
      const { ms, ...rest } = events[0].metadata;
      assert.equal(typeof ms, "number");
      assert.deepEqual(rest, { kind: "blank", folderSource: "default", template: null, fallback: null });
      assert.deepEqual(events[1], {
        eventName: "desktop.first_project_failed",
        metadata: { reason: "project_parent_unavailable", detail: "Zembrook couldn’t open that folder. Choose another location and try again.", diagnostic: "Permission denied (os error 13)" },
      });
    },
  },
];

for (const row of ROWS)
  test(row.name, async () => {
    const p = await fakePage(h, signedOutStart(row.table));
    await row.act(p.page);
    const events = (await p.calls("report_unsigned_desktop_event")).filter((e) => row.names.includes(e.eventName));
    if (typeof row.expect === "function") row.expect(events);
    else assert.deepEqual(events.map((e) => e.metadata), row.expect);
    await done(p);
  });
