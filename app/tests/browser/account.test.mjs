// The account's sign-out and deletion in Chromium against the fake web host.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { axeSerious, done, fakePage, screenshot, startHarness } from "./harness.mjs";
import { adsCall, firstOpenThread, signedInStart, signedOutStart } from "../../../tests/fakes/web-host/scenarios.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const guestAfter = {
  sign_out_account: { value: { authenticated: false } },
  start_guest_session: { value: { status: { authenticated: true }, created: true, firstRunArm: null } },
};

async function accountSection(page) {
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.keyboard.press("Control+,");
  const dialog = page.getByRole("dialog", { name: "Settings" });
  await dialog.waitFor();
  await page.getByRole("navigation", { name: "Settings" }).getByRole("button", { name: "Account", exact: true }).click();
  return dialog;
}

test("running campaigns are named before a sign-out; a failed pause keeps the user signed in; Sign out anyway goes on", async () => {
  const p = await fakePage(h, signedInStart({ ...guestAfter, ads_call: adsCall(["cmp-2"]) }));
  const { page } = p;
  const settings = await accountSection(page);
  await settings.getByText("maker@example.com").waitFor();
  await settings.getByRole("button", { name: "Sign out" }).click();
  const ask = page.getByRole("dialog", { name: "2 campaigns are running on your ad accounts" });
  await ask.getByText("They keep spending after you sign out", { exact: false }).waitFor();
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "sign-out-campaigns");
  await ask.getByRole("button", { name: "Pause all and sign out" }).click();
  await ask.getByRole("alert").getByText("1 of 2 couldn't be paused, so you're still signed in. Pause it in Ads or the platform's ads manager, then sign out.").waitFor();
  assert.deepEqual(
    (await p.calls("ads_call")).map((a) => `${a.method} ${a.path}`),
    ["GET /v1/local-client/ads/campaigns", "POST /v1/local-client/ads/campaigns/cmp-1/pause", "POST /v1/local-client/ads/campaigns/cmp-2/pause"],
  );
  assert.equal((await p.calls("sign_out_account")).length, 0);
  await ask.getByRole("button", { name: "Sign out anyway" }).click();
  await ask.waitFor({ state: "detached" });
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("start_guest_session").length === 1);
  assert.equal((await p.calls("sign_out_account")).length, 1);
  await done(p);
});

test("a program without ads signs out at once; a refused sign-out shows its line in the row", async () => {
  const p = await fakePage(h, signedInStart({ sign_out_account: { refuse: "account_sign_out_remote_revoke: 502" } }));
  const { page } = p;
  const settings = await accountSection(page);
  await settings.getByRole("button", { name: "Sign out" }).click();
  await settings.getByRole("alert").getByText("Couldn’t finish signing out on zembrook.com. Try again.").waitFor();
  // The campaigns read failed ("Command ads_call not found"), so nothing was asked.
  assert.equal(await page.getByRole("dialog", { name: /running on your ad accounts/ }).count(), 0);
  assert.equal((await p.calls("sign_out_account")).length, 1);
  await done(p);
});

test("deleting the account: the word typed exactly, a refusal in the dialog, then deleted and signed out", async () => {
  const p = await fakePage(
    h,
    signedInStart({
      ...guestAfter,
      account_billing: [{ refuse: "account_delete_refused: Cancel your subscription first." }, { value: null }],
      open_account_page: { value: null },
    }),
  );
  const { page } = p;
  const settings = await accountSection(page);
  await settings.getByRole("button", { name: "Change email" }).click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("open_account_page").length === 1);
  assert.deepEqual(await p.calls("open_account_page"), [{ page: "account" }]);

  await settings.getByRole("button", { name: "Delete account" }).click();
  const confirm = page.getByRole("alertdialog", { name: "Delete your account?" });
  const field = confirm.getByRole("textbox", { name: "Type DELETE to confirm" });
  const go = confirm.getByRole("button", { name: "Delete account" });
  await field.fill("delete");
  assert.equal(await go.isDisabled(), true);
  await confirm.getByText("Type DELETE first.").waitFor();
  await field.press("Enter");
  assert.equal((await p.calls("account_billing")).length, 0);
  await field.fill(" DELETE ");
  await screenshot(page, "delete-account");
  await field.press("Enter");
  await confirm.getByRole("alert").getByText("Cancel your subscription first.").waitFor();
  assert.equal((await p.calls("sign_out_account")).length, 0);
  await go.click();
  await confirm.waitFor({ state: "detached" });
  await page.getByText("Your account is deleted. You're on this computer's guest account.").waitFor();
  assert.deepEqual(await p.calls("account_billing"), [
    { call: "account_delete", body: { confirm: "DELETE" } },
    { call: "account_delete", body: { confirm: "DELETE" } },
  ]);
  assert.equal((await p.calls("sign_out_account")).length, 1);
  await done(p);
});

const CAVE = { id: "chat_00000000-0000-4000-8000-0000000000cd", title: "A tiny cave game", folderPath: "/home/me/games/A tiny cave game", folderFilesystemIdentity: "fs", createdAt: "2026-03-02T10:00:00Z", updatedAt: "2026-03-02T10:00:00Z", appServerThreadId: null, projectIdentity: null };
const IDEA = "A tiny cave game, with bats";

test("signed out with no guest, a new project's first message is kept and the card asks to sign in; Not now puts it away", async () => {
  const p = await fakePage(
    h,
    signedOutStart({
      start_guest_session: { refuse: "account_guest_http_404" },
      default_project_parent_folder: { value: "/home/me/games" },
      create_project_chat: { value: { chat: CAVE } },
      write_first_open_thread: { value: null },
      read_first_open_thread: { value: firstOpenThread(`local:${CAVE.id}`, IDEA) },
      start_account_sign_in: { value: { attemptId: "att-9", phase: "awaitingBrowser", userCode: null, authorizeUrl: null } },
      account_sign_in_attempt: { pending: true },
      cancel_account_sign_in: { value: { attemptId: "att-9", disposition: "accepted" } },
    }),
  );
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.evaluate((c) => {
    window.__ZEMBROOK_FAKE_HOST__.load({ app_snapshot: { value: { schemaVersion: 1, version: "3.7.8", authenticated: false, chats: [c], activeChat: null, hostMode: "app-window", hostChatId: null, chatHost: null } } });
  }, CAVE);
  await page.getByRole("textbox", { name: "New project", exact: true }).fill(IDEA);
  await page.getByRole("button", { name: "Start" }).click();
  const dialog = page.getByRole("dialog", { name: "New project" });
  await dialog.getByRole("button", { name: "Create" }).click();
  await page.getByRole("heading", { name: "Sign in to continue" }).waitFor();
  await page.getByText("Your message is kept. Zembrook opens zembrook.com in your browser to create a free account or sign in.").waitFor();
  assert.equal((await p.calls("send_director_message")).length, 0);
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "gate-kept-message");
  // Continue starts the sign-in; cancelling it brings the question back.
  await page.getByRole("button", { name: "Continue in browser" }).click();
  await page.getByRole("heading", { name: "Continue in browser" }).waitFor();
  await page.getByRole("button", { name: "Cancel" }).click();
  await page.getByRole("heading", { name: "Sign in to continue" }).waitFor();
  await page.getByRole("button", { name: "Not now" }).click();
  await page.locator(".zb-gate").waitFor({ state: "detached" });
  assert.equal((await p.calls("start_account_sign_in")).length, 1);
  await done(p);
});

test("in a browser tab a guest's save item says how long unsaved games are kept", async () => {
  const p = await fakePage(
    h,
    signedInStart({
      browser_host: { value: { browser: true } },
      account_identity: { value: { email: null, displayName: null, imageUrl: null, guest: true, unread: false } },
    }),
    {
      routes: async (context) => {
        await context.route("**/__broker/status*", (route) => route.fulfill({ json: { live: true, state: "ready", guestKeepDays: 7.9 } }));
        await context.route("**/__broker/opened*", (route) => route.fulfill({ json: { next: 0, urls: [] } }));
      },
    },
  );
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.getByRole("button", { name: "Account and help" }).click();
  await page.getByRole("menuitem", { name: /^Save your account/ }).getByText("Keeps your games beyond this browser. Unsaved, they’re kept 7 days.").waitFor();
  await done(p);
});
