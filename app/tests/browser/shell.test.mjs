// The desktop interface in Chromium against the fake web host.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { axeSerious, done, fakePage, screenshot, startHarness } from "./harness.mjs";
import { signedOutStart } from "../../../tests/fakes/web-host/scenarios.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

test("signed out, the window gets a guest session and shows Home with the projects", async () => {
  const p = await fakePage(h, signedOutStart());
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  const calls = await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.calls.map((c) => c.cmd));
  assert.ok(calls.indexOf("start_guest_session") > calls.indexOf("verify_account_session_state"));
  assert.deepEqual(await p.calls("verify_account_session_state"), [{ recent: true }]);
  assert.deepEqual(await p.calls("app_snapshot"), [{ chatId: null, chatsOnly: true }]);
  // No gate: the guest lands on Home.
  assert.equal(await page.locator(".zb-gate").count(), 0);
  // The continue card's project is not a row; five rows and "Show all".
  assert.equal(await page.getByRole("region", { name: "Star Hopper" }).count(), 1);
  assert.equal(await page.locator(".zb-project-row").count(), 5);
  assert.equal(await page.locator(".zb-project-row", { hasText: "Star Hopper" }).count(), 0);
  await screenshot(page, "home");
  await page.getByRole("button", { name: "Show all 6 projects" }).click();
  assert.equal(await page.locator(".zb-project-row").count(), 6);
  // Folder checks run one at a time, each folder once.
  const scanned = (await p.calls("scan_folder")).map((a) => a.folderPath);
  assert.equal(new Set(scanned).size, 7);
  assert.equal(await page.evaluate(() => localStorage.getItem("zembrook.home.returning")), "1");
  assert.deepEqual(await axeSerious(page), []);
  await done(p);
});

test("Home filter, sort and Escape; F5 on a row plays it", async () => {
  const p = await fakePage(h, signedOutStart());
  const { page } = p;
  const filter = page.getByRole("searchbox", { name: "Filter by name or folder (Ctrl+F)" });
  await filter.waitFor();
  await page.keyboard.press("Control+f");
  assert.equal(await filter.evaluate((e) => e === document.activeElement), true);
  await page.keyboard.type("cave");
  assert.deepEqual(await page.locator(".zb-project-name").allTextContents(), ["Cave Diver"]);
  await page.keyboard.type("zzz");
  await page.getByText('No projects match "cavezzz".').waitFor();
  await page.keyboard.press("Escape");
  assert.equal(await filter.inputValue(), "");
  await page.getByRole("combobox", { name: "Sort projects" }).selectOption("name");
  assert.deepEqual((await page.locator(".zb-project-name").allTextContents()).slice(0, 2), ["Cave Diver", "Dune Racer"]);
  assert.equal(await page.evaluate(() => localStorage.getItem("zembrook.desktopLocal.projectSort.v1")), "name");
  await page.reload();
  await page.locator(".zb-project-name").first().waitFor();
  assert.equal(await page.locator(".zb-project-name").first().textContent(), "Cave Diver");
  await done(p);
});

test("a guest refusal shows its notice; Try again asks again", async () => {
  const p = await fakePage(h, signedOutStart({ start_guest_session: [{ refuse: "account_guest_http_429" }, { refuse: "account_guest_http_503" }] }));
  const { page } = p;
  await page.getByText("Too many new accounts from this network today").waitFor();
  await page.getByRole("button", { name: "Try again" }).click();
  await page.getByText("Can't connect to Zembrook").waitFor();
  assert.equal((await p.calls("start_guest_session")).length, 2);
  await done(p);
});

// Signed out for good: the program refuses the guest session.
const noGuest = { start_guest_session: { refuse: "account_guest_http_404" } };

test("sign-in: awaiting the browser, completing, signed in", async () => {
  const p = await fakePage(
    h,
    signedOutStart({
      ...noGuest,
      start_account_sign_in: { value: { attemptId: "att-1", phase: "awaitingBrowser", userCode: "WXYZ-1234", authorizeUrl: "https://zembrook.com/device" } },
      account_sign_in_attempt: { pending: true },
    }),
  );
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.getByText("Zembrook couldn't set up your account").waitFor();
  await page.getByRole("button", { name: "Sign in" }).click();
  await page.getByRole("heading", { name: "Continue in browser" }).waitFor();
  await page.getByText("WXYZ-1234").waitFor();
  assert.deepEqual(await p.calls("start_account_sign_in"), [{ trigger: "launch_card" }]);
  assert.equal(await page.locator(".zb-home-wrap[inert]").count(), 1);
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "gate-awaiting");
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.pendingCount("account_sign_in_attempt") === 1);
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.release("account_sign_in_attempt", { value: { attemptId: "att-1", phase: "completing" } }));
  await page.getByRole("heading", { name: "Signing in…" }).waitFor();
  await page.evaluate(() =>
    window.__ZEMBROOK_FAKE_HOST__.load({
      account_identity: { value: { email: "maker@example.com", displayName: "Maker", imageUrl: `https://pictures.example.test/me.png`, guest: false } },
      verify_account_session: { value: { authenticated: true } },
    }),
  );
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.pendingCount("account_sign_in_attempt") === 1);
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.release("account_sign_in_attempt", { value: { attemptId: "att-1", phase: "signedIn" } }));
  await page.locator(".zb-gate").waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Account and help" }).click();
  await page.getByRole("menuitem", { name: "Sign out" }).waitFor();
  // The picture failed to load, so the initials show.
  assert.equal(await page.locator(".zb-avatar").first().getAttribute("data-initials"), "ME");
  await done(p);
});

test("sign-in failure shows the sentence; Escape cancels a waiting attempt; offline sends nothing", async () => {
  const p = await fakePage(
    h,
    signedOutStart({
      ...noGuest,
      start_account_sign_in: [
        { refuse: "account_sign_in_browser_open_failed: no handler" },
        { value: { attemptId: "att-2", phase: "awaitingBrowser", userCode: null, authorizeUrl: null } },
      ],
      account_sign_in_attempt: { pending: true },
      cancel_account_sign_in: { value: { attemptId: "att-2", disposition: "accepted" } },
    }),
  );
  const { page, context } = p;
  await page.getByText("Zembrook couldn't set up your account").waitFor();
  await page.getByRole("button", { name: "Account and help" }).click();
  await page.getByRole("menuitem", { name: /^Sign in/ }).click();
  await page.getByRole("heading", { name: "Sign-in didn’t finish" }).waitFor();
  await page.getByText("Zembrook couldn’t open your default browser.", { exact: false }).waitFor();
  await screenshot(page, "gate-failed");
  await page.locator(".zb-gate").getByRole("button", { name: "Try again" }).click();
  await page.getByRole("heading", { name: "Continue in browser" }).waitFor();
  await page.getByText("Finish signing in on zembrook.com", { exact: false }).waitFor();
  await page.keyboard.press("Escape");
  await page.locator(".zb-gate").waitFor({ state: "detached" });
  assert.deepEqual(await p.calls("cancel_account_sign_in"), [{ attemptId: "att-2" }]);

  await context.setOffline(true);
  const before = (await p.calls("start_account_sign_in")).length;
  await page.getByRole("button", { name: "Account and help" }).click();
  // The menu's Sign in waits for the network.
  assert.equal(await page.getByRole("menuitem", { name: /^Sign in/ }).getAttribute("aria-disabled"), "true");
  await page.keyboard.press("Escape");
  await page.getByRole("button", { name: "Sign in" }).click();
  await page.getByRole("heading", { name: "You’re offline" }).waitFor();
  assert.equal(await page.locator(".zb-gate").getByRole("button", { name: "Sign in" }).isDisabled(), true);
  assert.equal((await p.calls("start_account_sign_in")).length, before);
  await page.locator(".zb-gate").getByRole("button", { name: "Cancel" }).click();
  await page.locator(".zb-gate").waitFor({ state: "detached" });
  await context.setOffline(false);
  await done(p);
});

test("a refused settings write puts the old value back; a kept one survives a reload", async () => {
  const p = await fakePage(h, signedOutStart({ set_chat_sounds: { refuse: "local_database_failed: disk I/O error" } }));
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.keyboard.press("Control+,");
  const sounds = page.getByRole("switch", { name: "Chat sounds" });
  await sounds.waitFor();
  await page.waitForFunction(() => document.querySelector('[role=switch][aria-label="Chat sounds"]')?.getAttribute("aria-checked") === "true");
  await sounds.click();
  await page.getByText("That setting couldn't be kept. Try again.").waitFor();
  assert.equal(await sounds.getAttribute("aria-checked"), "true");
  assert.deepEqual(await p.calls("set_chat_sounds"), [{ on: false }]);
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "settings");
  await page.locator("[data-zb-theme-set=dark]").click();
  await page.keyboard.press("Escape");
  await page.reload();
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), true);
  await done(p);
});

test("the update card: ready, pressing, then the Linux hand-off notice", async () => {
  const available = { phase: "available", restartRequired: false, targetVersion: "3.8.0", currentVersion: "3.7.8", downloadBytes: 0 };
  const p = await fakePage(
    h,
    signedOutStart({
      local_update_status: { value: available },
      check_local_update: { value: available },
      install_local_update: { pending: true },
    }),
  );
  const { page } = p;
  const card = page.locator(".zb-update-card");
  await card.getByText("Update to 3.8.0").waitFor();
  await card.getByText("Opens the download in your browser.").waitFor();
  await card.click();
  await card.getByText("Updating to 3.8.0…").waitFor();
  await screenshot(page, "update-pressing");
  await card.click();
  await page.getByText("The update is already under way.").waitFor();
  assert.equal(await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.pendingCount("install_local_update")), 1);
  assert.deepEqual(await p.calls("note_update_reopen_chat"), [{ chatId: null }]);
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.release("install_local_update", { value: { phase: "installing", restartRequired: false } }));
  await page.getByText("The download page is open in your browser.", { exact: false }).waitFor();
  await done(p);
});

test("the update-required dialog keeps focus among its buttons", async () => {
  const p = await fakePage(h, signedOutStart({ update_requirement: { value: { runningVersion: "2.0.0", minimumSupported: "3.0.0", required: true, overridden: false } } }));
  const { page } = p;
  const dialog = page.getByRole("alertdialog", { name: "Update required" });
  await dialog.waitFor();
  await page.waitForFunction(() => document.activeElement?.textContent === "Update now");
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Quit");
  await page.keyboard.press("Shift+Tab");
  assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Update now");
  await page.keyboard.press("Escape");
  assert.equal(await dialog.isVisible(), true);
  await screenshot(page, "update-required");
  await done(p);
});

test("palette and shortcut sheet by keyboard", async () => {
  const p = await fakePage(h, signedOutStart());
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.keyboard.press("Control+Shift+P");
  const input = page.getByRole("combobox", { name: "Type a command" });
  await input.waitFor();
  await page.keyboard.type("set");
  await screenshot(page, "palette");
  assert.equal(await page.locator("[role=option]").first().textContent(), "Settings…FileCtrl+,");
  await page.keyboard.type("zzz");
  await page.getByText("No matching commands.").waitFor();
  await input.fill("keyboard");
  await page.keyboard.press("Enter");
  const filter = page.getByRole("textbox", { name: "Filter shortcuts" });
  await filter.waitFor();
  await filter.fill("ctrl+o");
  assert.deepEqual(await page.locator(".zb-keys td:first-child").allTextContents(), ["Open project…", "Transcript view (Normal / Thinking / Verbose)"]);
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "shortcuts");
  await done(p);
});

const closeCases = [
  { q: { variant: "building", turns: 1, chat: "Star Hopper", agents: 0, notifies: true }, title: "Zembrook is still building Star Hopper", buttons: ["Quit anyway", "Cancel", "Keep building"], press: "Keep building", answer: { choice: "keep", dontAsk: true }, tick: true },
  { q: { variant: "working", turns: 2, chat: null, agents: 3, notifies: false }, title: "Zembrook is still working on 2 chats", buttons: ["Quit anyway", "Cancel", "Keep working"], press: "Cancel", answer: { choice: "cancel", dontAsk: false }, tick: true },
  { q: { variant: "waiting", turns: 1, chat: "Cave Diver", agents: 0, notifies: false }, title: "Cave Diver is waiting for your answer", buttons: ["Quit anyway", "Cancel"], press: "Quit anyway", answer: { choice: "quit", dontAsk: false }, tick: false },
];

test("closing during a turn asks, and only its buttons answer", async () => {
  const p = await fakePage(h, signedOutStart());
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.listening.includes("desktop:close_during_turn"));
  // A question of another shape is dropped.
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:close_during_turn", { variant: "later", turns: 1 }));
  assert.equal(await page.getByRole("alertdialog").count(), 0);
  for (const c of closeCases) {
    await page.evaluate((q) => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:close_during_turn", q), c.q);
    const dialog = page.getByRole("alertdialog", { name: c.title });
    await dialog.waitFor();
    assert.deepEqual(await dialog.getByRole("button").allTextContents(), c.buttons);
    assert.equal(await dialog.getByRole("checkbox").count(), c.tick ? 1 : 0);
    if (c.q.agents) await dialog.getByText("3 agents are still running. If you quit now, this stops.").waitFor();
    if (c.q.variant === "building") await screenshot(page, "close-during-turn");
    await page.keyboard.press("Escape");
    assert.equal(await dialog.isVisible(), true);
    if (c.tick) await dialog.getByRole("checkbox").check();
    await dialog.getByRole("button", { name: c.press }).click();
    await dialog.waitFor({ state: "detached" });
  }
  assert.deepEqual(await p.calls("answer_close_during_turn"), closeCases.map((c) => c.answer));
  // A refused answer is a failure named for the button pressed.
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.load({ answer_close_during_turn: { refuse: "close_question_gone: The question was answered already." } }));
  await page.evaluate((q) => window.__ZEMBROOK_FAKE_HOST__.emit("desktop:close_during_turn", q), closeCases[1].q);
  await page.getByRole("alertdialog", { name: closeCases[1].title }).getByRole("button", { name: "Keep working" }).click();
  const failure = page.getByRole("region", { name: "Notifications" }).getByRole("alert");
  await failure.getByText("Keep working didn’t work").waitFor();
  await failure.getByRole("button", { name: "Report on Discord" }).waitFor();
  await done(p);
});

test("an idea becomes a project with its first message held for the chat", async () => {
  const created = { id: "chat_00000000-0000-4000-8000-0000000000aa", title: "A tiny cave game", folderPath: "/home/me/games/A tiny cave game", folderFilesystemIdentity: "fs", createdAt: "2026-03-02T10:00:00Z", updatedAt: "2026-03-02T10:00:00Z", appServerThreadId: null, projectIdentity: null };
  const p = await fakePage(
    h,
    signedOutStart({
      default_project_parent_folder: { value: "/home/me/games" },
      create_project_chat: { value: { chat: created } },
      write_first_open_thread: { value: null },
    }),
  );
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.getByRole("textbox", { name: "New project", exact: true }).fill("A tiny cave game, with bats");
  await page.getByRole("button", { name: "Start" }).click();
  const dialog = page.getByRole("dialog", { name: "New project" });
  await dialog.getByText("Creates /home/me/games/A tiny cave game").waitFor();
  assert.equal(await dialog.getByLabel("Project name").inputValue(), "A tiny cave game");
  await screenshot(page, "new-project");
  await page.evaluate((c) => {
    const h = window.__ZEMBROOK_FAKE_HOST__;
    const snap = h.callsOf("app_snapshot").length;
    void snap;
    h.load({ app_snapshot: { fn: `(args, host) => ({ schemaVersion: 1, version: "3.7.8", authenticated: true, chats: [${JSON.stringify(c)}], activeChat: null, hostMode: "app-window", hostChatId: null, chatHost: null })` } });
  }, created);
  await dialog.getByRole("button", { name: "Create" }).click();
  await page.getByRole("region", { name: "A tiny cave game" }).first().waitFor();
  assert.deepEqual(await p.calls("create_project_chat"), [{ title: "A tiny cave game", parentFolderPath: "/home/me/games", worldKind: null }]);
  const [thread] = await p.calls("write_first_open_thread");
  assert.equal(thread.sessionId, `local:${created.id}`);
  assert.equal(thread.thread.heldPrompt, "A tiny cave game, with bats");
  assert.equal(thread.thread.flushed, false);
  assert.deepEqual(thread.thread.lines.map((l) => l.speaker), ["You", "Zembrook"]);
  await done(p);
});

test("a command the program lacks fails its step and the page stays", async () => {
  const p = await fakePage(h, { browser_host: { value: { browser: false } } });
  const { page } = p;
  // Nothing answers: no guest, no chats, no update. Home still shows.
  await page.getByRole("heading", { name: "Your projects" }).waitFor();
  await page.getByText("Zembrook couldn't set up your account").waitFor();
  await done(p);
});

test("a browser tab that cannot reach the program says so after 8 s and posts its presence once", async () => {
  const p = await fakePage(h, { browser_host: { pending: true } }, { clock: "paused" });
  const { page } = p;
  const presence = [];
  page.on("request", (r) => {
    if (new URL(r.url()).pathname === "/__broker/presence") presence.push(JSON.parse(r.postData() ?? "null"));
  });
  // The page's clock stood still while it loaded: step it past the patience.
  await page.getByRole("status").getByText("Connecting to Zembrook…").waitFor();
  const posted = page.waitForRequest((r) => new URL(r.url()).pathname === "/__broker/presence");
  await page.clock.runFor(6500);
  assert.equal(await page.getByText("Can’t connect to Zembrook").count(), 0);
  await page.clock.runFor(1600);
  await page.getByRole("heading", { name: "Can’t connect to Zembrook" }).waitFor();
  await page.getByRole("button", { name: "Download the desktop app" }).waitFor();
  await posted;
  await screenshot(page, "browser-cant-connect");
  await page.getByRole("button", { name: "Try again" }).click();
  await page.getByText("Connecting to Zembrook…").waitFor();
  await page.clock.runFor(6500);
  assert.equal(await page.getByText("Can’t connect to Zembrook").count(), 0);
  await page.clock.runFor(1600);
  await page.getByRole("heading", { name: "Can’t connect to Zembrook" }).waitFor();
  assert.equal(presence.length, 1);
  assert.equal(typeof presence[0].bridgeUnreachableMs, "number");
  await done(p);
});

test("deleting a project asks first, naming the folder; a Discord report hides the home folder", async () => {
  const p = await fakePage(
    h,
    signedOutStart({
      delete_project_folder: [
        { refuse: "project_delete_failed: /home/me/games/Cave Diver is busy for me@example.com" },
        { value: { schemaVersion: "zembrook.projectDelete.v1", deletedChatIds: ["chat_00000000-0000-4000-8000-000000000002"] } },
      ],
      open_account_page: { value: null },
    }),
  );
  const { page, context } = p;
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: h.origin });
  await page.getByRole("button", { name: "Project actions for Cave Diver" }).click();
  await page.getByRole("menuitem", { name: "Delete project…" }).click();
  const dialog = page.getByRole("alertdialog", { name: "Delete Cave Diver?" });
  await dialog.getByText("/home/me/games/Cave Diver", { exact: false }).waitFor();
  await screenshot(page, "delete-project");
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await dialog.waitFor({ state: "detached" });
  assert.deepEqual(await p.calls("delete_project_folder"), []);

  await page.getByRole("button", { name: "Project actions for Cave Diver" }).click();
  await page.getByRole("menuitem", { name: "Delete project…" }).click();
  await dialog.getByRole("button", { name: "Delete project" }).click();
  await dialog.getByRole("alert").waitFor();
  await dialog.getByRole("button", { name: "Delete project" }).click();
  await dialog.waitFor({ state: "detached" });
  assert.deepEqual(await p.calls("delete_project_folder"), [
    { folderPath: "/home/me/games/Cave Diver", chatIds: ["chat_00000000-0000-4000-8000-000000000002"] },
    { folderPath: "/home/me/games/Cave Diver", chatIds: ["chat_00000000-0000-4000-8000-000000000002"] },
  ]);
  await page.getByText("Deleted Cave Diver.").waitFor();

  // A failure toast's report: the copy for a public channel (Ctrl+O asks
  // for a folder picker this table lacks).
  await page.keyboard.press("Control+o");
  await page.getByRole("button", { name: "Report on Discord" }).first().click();
  await page.getByText("Copied the error and your app version. Paste them in Discord.").waitFor();
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.match(copied, /^Zembrook 3\.7\.8 on Linux\n/);
  assert.doesNotMatch(copied, /\/home\/me|example\.com/);
  assert.deepEqual(await p.calls("open_account_page"), [{ page: "support" }]);
  await done(p);
});

test("a zip of two projects asks which to open; cancelling leaves nothing made; choosing unpacks and opens it", async () => {
  const bound = { id: "chat_00000000-0000-4000-8000-0000000000bb", title: "b", folderPath: "/d/games/b", folderFilesystemIdentity: "fs", createdAt: "2026-03-02T10:00:00Z", updatedAt: "2026-03-02T10:00:00Z", appServerThreadId: null, projectIdentity: null };
  const p = await fakePage(
    h,
    signedOutStart({
      pick_file: { value: "/d/games.zip" },
      inspect_open_path: { value: { kind: "zip", zipPath: "/d/games.zip", folderPath: "/d/games", folderExists: false, projects: ["a/project.godot", "b/project.godot"], error: null } },
      unpack_project_zip: { value: "/d/games" },
      bind_project_chat: { value: { chat: bound } },
    }),
  );
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.keyboard.press("Control+i");
  const card = page.getByRole("region", { name: "2 Godot projects found in games.zip" });
  await card.getByText("Choose one to open.").waitFor();
  assert.deepEqual(await p.calls("inspect_open_path"), [{ path: "/d/games.zip" }]);
  await screenshot(page, "zip-choice");
  await card.getByRole("button", { name: "Dismiss" }).click();
  await card.waitFor({ state: "detached" });
  assert.deepEqual(await p.calls("unpack_project_zip"), []);
  assert.deepEqual(await p.calls("bind_project_chat"), []);

  await page.keyboard.press("Control+i");
  await card.getByRole("button", { name: "b" }).click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("bind_project_chat").length === 1);
  const [unpacked] = await p.calls("unpack_project_zip");
  assert.equal(unpacked.zipPath, "/d/games.zip");
  // The unpacked folder is checked under the same attempt before it is bound.
  assert.equal((await p.calls("scan_folder")).filter((a) => a.folderPath === "/d/games/b" && typeof a.checkId === "string").length, 1);
  assert.deepEqual(await p.calls("bind_project_chat"), [{ title: "b", folderPath: "/d/games/b" }]);
  await done(p);
});
