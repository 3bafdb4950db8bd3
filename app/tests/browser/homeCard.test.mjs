// Home's continue card in Chromium against the fake web host: the
// screenshot, the last outcome and reply, where the game stands, playtest
// news, and the next-session ask and plan.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { axeSerious, done, fakePage, screenshot, startHarness } from "./harness.mjs";
import { CHATS, GAME_KEY, HOME_CARD, signedOutStart } from "../../../tests/fakes/web-host/scenarios.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const STAR = "/home/me/games/Star Hopper";
const KEY = `game:${STAR}`;
const events = (p) => p.calls("report_unsigned_desktop_event");
const card = (page) => page.getByRole("region", { name: "Star Hopper", exact: true });

test("the continue card shows the screenshot, the last outcome and reply, where the game stands and playtest news", async () => {
  const p = await fakePage(h, signedOutStart(HOME_CARD));
  const { page } = p;
  const c = card(page);
  await c.getByRole("img", { name: "Screenshot of Star Hopper" }).waitFor();
  await c.getByText(/^Changed 3 files · /).waitFor();
  // The tool line is passed over; the reply keeps its first sentence and,
  // that being short, the second.
  await c.getByText("Zembrook: I added a double jump. Press Space twice to try it, and tell me how it feels.").waitFor();
  assert.equal(await c.getByText("Star Hopper", { exact: true }).count() >= 1, true);

  const path = c.getByRole("region", { name: "Where this game stands" });
  await path.getByRole("img", { name: "Milestones, 2 of 7 done" }).waitFor();
  await path.getByText("Play it 1 more time").waitFor();
  assert.deepEqual(await p.calls("game_identity"), [{ projectFolder: STAR }]);
  assert.deepEqual(await p.calls("community_call"), [{ method: "GET", path: `/v1/community/games/me/path?project=${GAME_KEY}`, body: null }]);
  await path.getByRole("button", { name: "See all" }).click();
  assert.deepEqual(await path.locator(".zb-game-path-all li").allTextContents(), [
    "First playable: done Feb 20",
    "Played it yourself: not yet",
    "A step of the brief done: done",
    "A second week on it: not yet",
    "First outside tester: not yet",
    "Second playtest build: not yet",
    "Steam page or website started: not yet",
  ]);
  await path.getByRole("listitem", { name: "Weeks, 1 of 3" }).waitFor();

  // Each newly done step is reported once, and kept for the next visit.
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("report_unsigned_desktop_event").filter((c) => c.eventName === "desktop.milestone_reached").length === 2);
  const reached = (await events(p)).filter((e) => e.eventName === "desktop.milestone_reached").map((e) => e.metadata.kind);
  assert.deepEqual(reached, ["first_playable", "brief_step"]);
  assert.deepEqual(JSON.parse(await page.evaluate((k) => localStorage.getItem(`zembrook.gamePath.done:${k}`), GAME_KEY)), ["first_playable", "brief_step"]);

  // Playtest news: a badge on the card and on Cave Diver's row, and the
  // testers playing now.
  await page.evaluate(
    ([star, cave]) =>
      window.__ZEMBROOK_FAKE_HOST__.emit("desktop:playtest_activity", {
        changedChats: [],
        emailOn: null,
        links: [
          { packId: "p1", title: "Star Hopper", playing: 2, reports: 2, crashes: 1, chatId: star, folderPath: "/home/me/games/Star Hopper" },
          { packId: "p2", title: "Cave Diver", playing: 0, reports: 1, crashes: 0, chatId: cave, folderPath: "/home/me/games/Cave Diver" },
          { packId: "p3", title: "Broken", playing: "many", reports: 5, crashes: 0, chatId: null, folderPath: "/home/me/games/Tiny Farm" },
        ],
      }),
    [CHATS[0].id, CHATS[1].id],
  );
  await c.getByRole("img", { name: "3 new playtest reports and crashes: open Playtests" }).waitFor();
  await c.getByText("2 people are playing your game").waitFor();
  await page.locator(".zb-project-row", { hasText: "Cave Diver" }).getByRole("img", { name: "1 new playtest report or crash: open Playtests" }).waitFor();
  assert.equal(await page.locator(".zb-project-row", { hasText: "Tiny Farm" }).locator(".zb-count-badge").count(), 0);
  await screenshot(page, "home-continue-card");
  assert.deepEqual(await axeSerious(page), []);

  // A second visit reports nothing again.
  await page.reload();
  await card(page).getByRole("img", { name: "Milestones, 2 of 7 done" }).waitFor();
  assert.equal((await events(p)).filter((e) => e.eventName === "desktop.milestone_reached").length, 0);
  await done(p);
});

test("refused and wrong-shaped reads leave the card standing without them", async () => {
  const p = await fakePage(
    h,
    signedOutStart({
      ...HOME_CARD,
      read_project_thumbnail: { value: "https://pictures.example.test/shot.png" },
      community_call: { refuse: "community_signed_out: Zembrook has no account on this machine yet." },
      chat_peek: { refuse: "Command chat_peek not found" },
      chat_turn_changes: { value: { turns: [{ turn: "t1", files: 0 }], lastEnded: "failed" } },
    }),
  );
  const { page } = p;
  const c = card(page);
  await c.getByText("A screenshot shows here once you play it.").waitFor();
  // A failed last turn: its outcome and Try again, which opens the chat.
  await c.getByText(/^Turn failed · /).waitFor();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("community_call").length === 1);
  await c.getByRole("button", { name: "Open in editor" }).waitFor();
  assert.equal(await c.getByRole("region", { name: "Where this game stands" }).count(), 0);
  assert.equal(await c.locator(".zb-last-reply").count(), 0);
  assert.equal(await c.getByRole("img").count(), 0);
  await c.getByRole("button", { name: "Try again" }).click();
  await page.getByRole("heading", { name: "Other projects" }).waitFor({ state: "detached" });
  await done(p);
});

// The page's own local day, as the ask's storage keeps it.
const pageDay = (page) => page.evaluate(() => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
});

async function offered(p, step = "Add a boss") {
  const { page } = p;
  await card(page).waitFor();
  const day = await pageDay(page);
  await page.evaluate(([k, d, s]) => localStorage.setItem(`zembrook.nextSession.offer:${k}`, JSON.stringify({ day: d, step: s })), [KEY, day, step]);
  await page.reload();
  await card(page).getByRole("group", { name: "Next session on Star Hopper?" }).waitFor();
  return day;
}

test("the next-session ask on Home: saving, planning without a reminder, the plan on a later visit", async () => {
  const p = await fakePage(h, signedOutStart({ ...HOME_CARD, schedule_next_session_notice: { pending: true } }));
  const { page } = p;
  await offered(p);
  const c = card(page);
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("report_unsigned_desktop_event").some((e) => e.eventName === "desktop.next_session_ask_shown"));
  assert.deepEqual((await events(p)).filter((e) => e.eventName === "desktop.next_session_ask_shown").map((e) => e.metadata), [{ arm: "shown", surface: "home" }]);
  await c.getByRole("button", { name: "Tomorrow evening" }).click();
  // Saving: every choice waits.
  await c.getByText("Saving…").waitFor();
  assert.equal(await c.getByRole("button", { name: "Next week" }).isDisabled(), true);
  const [asked] = await p.calls("schedule_next_session_notice");
  assert.equal(asked.chatId, CHATS[0].id);
  assert.equal(asked.title, "Star Hopper: your planned session");
  assert.equal(asked.body, "Next up: Add a boss");
  assert.equal(asked.openLabel, "Open");
  assert.equal(asked.step, "Add a boss");
  const when = await page.evaluate((ms) => [new Date(ms).getHours(), new Date(ms).getMinutes(), Math.round((ms - Date.now()) / 86_400_000)], asked.atUtcMs);
  assert.deepEqual(when.slice(0, 2), [19, 0]);
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.release("schedule_next_session_notice", { value: false }));
  await c.getByText(/^Next session tomorrow at 7:00\sPM$/).waitFor();
  await c.getByText("No reminder on this computer. The session time is kept here.").waitFor();
  const plan = JSON.parse(await page.evaluate((id) => localStorage.getItem(`zembrook.nextSession.plan:${id}`), CHATS[0].id));
  assert.deepEqual({ ...plan, atMs: 0 }, { atMs: 0, when: "tomorrow_evening", step: "Add a boss", reminder: false, madeOn: await pageDay(page) });
  assert.deepEqual((await events(p)).filter((e) => e.eventName === "desktop.next_session_answered").map((e) => e.metadata.choice), ["tomorrow_evening"]);

  // Back on Home later the plan is a line; Cancel after Change removes it.
  await page.reload();
  await card(page).getByText(/^Planned for tomorrow at 7:00\sPM$/).waitFor();
  assert.equal(await card(page).getByRole("group", { name: "Next session on Star Hopper?" }).count(), 0);
  await done(p);
});

test("picking a time: too soon is refused, Escape closes the picker, a valid time is scheduled; No reminder quiets the ask", async () => {
  const p = await fakePage(h, signedOutStart(HOME_CARD));
  const { page } = p;
  const day = await offered(p, null);
  const c = card(page);
  await c.getByRole("button", { name: "Pick a time…" }).click();
  const dayField = c.getByLabel("Day", { exact: true });
  const timeField = c.getByLabel("Time", { exact: true });
  await dayField.waitFor();
  assert.equal(await dayField.inputValue(), day);
  // Today at the earliest possible minute is five minutes too soon.
  const now = await page.evaluate(() => {
    const d = new Date();
    return `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
  });
  await timeField.fill(now);
  await c.getByRole("button", { name: "Schedule" }).click();
  await c.getByRole("alert").filter({ hasText: "Pick a time at least 5 minutes from now." }).waitFor();
  await page.keyboard.press("Escape");
  await c.getByRole("button", { name: "Pick a time…" }).waitFor();
  await c.getByRole("button", { name: "Pick a time…" }).click();
  const later = await page.evaluate(() => {
    const d = new Date(Date.now() + 3 * 86_400_000);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  });
  await c.getByLabel("Day", { exact: true }).fill(later);
  assert.equal(await c.getByLabel("Time", { exact: true }).inputValue(), "19:00");
  await c.getByLabel("Time", { exact: true }).fill("08:30");
  await c.getByRole("button", { name: "Schedule" }).click();
  await c.getByText(/^Next session .* at 8:30\sAM$/).waitFor();
  const [asked] = await p.calls("schedule_next_session_notice");
  assert.equal(asked.body, "Pick up where you left off.");
  assert.equal(asked.step, "");
  assert.equal(await page.evaluate(() => localStorage.getItem("zembrook.nextSession.time")), "8:30");

  // Cancel drops the plan and the reminder.
  await c.getByRole("button", { name: "Cancel" }).click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("cancel_next_session_notice").length === 1);
  assert.deepEqual(await p.calls("cancel_next_session_notice"), [{ chatId: CHATS[0].id }]);
  assert.equal(await page.evaluate((id) => localStorage.getItem(`zembrook.nextSession.plan:${id}`), CHATS[0].id), null);

  // A new offer, answered "No reminder": quiet for seven days.
  await offered(p, null);
  await card(page).getByRole("button", { name: "No reminder" }).click();
  await card(page).getByRole("group", { name: "Next session on Star Hopper?" }).waitFor({ state: "detached" });
  const until = await page.evaluate((k) => localStorage.getItem(`zembrook.nextSession.asked:${k}`), KEY);
  const week = await page.evaluate(() => {
    const d = new Date();
    d.setDate(d.getDate() + 7);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  });
  assert.equal(until, week);
  await done(p);
});

// Star Hopper's folder check answers `star`; the other folders are ready.
const scanWith = (star) => ({
  fn: new Function(
    "args",
    `return args.folderPath === "/home/me/games/Star Hopper" ? ${JSON.stringify(star)} : { value: { cardState: "ready", findings: [] } };`,
  ),
});

test("a missing folder offers Locate folder…, which re-selects the chat's folder", async () => {
  const moved = "/home/me/games/Star Hopper (moved)";
  const p = await fakePage(
    h,
    signedOutStart({
      ...HOME_CARD,
      scan_folder: scanWith({ refuse: "folder_identity_changed: the folder is another one" }),
      pick_folder: { value: moved },
      reselect_chat_folder: { value: { ...CHATS[0], folderPath: moved } },
    }),
  );
  const { page } = p;
  const c = card(page);
  await c.getByText("Folder missing").waitFor();
  assert.equal(await c.getByRole("button", { name: "Open in editor" }).count(), 0);
  assert.equal(await c.getByRole("region", { name: "Where this game stands" }).count(), 0);
  await c.getByRole("button", { name: "Locate folder…" }).click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("reselect_chat_folder").length === 1);
  assert.deepEqual(await p.calls("reselect_chat_folder"), [{ chatId: CHATS[0].id, folderPath: moved }]);
  // The chats are read again and the new folder is checked afresh.
  await page.waitForFunction((f) => window.__ZEMBROOK_FAKE_HOST__.callsOf("scan_folder").some((a) => a.folderPath === f), moved);
  await done(p);
});

test("a project that won't open offers Fix with Zembrook, which sends the repair request", async () => {
  const p = await fakePage(
    h,
    signedOutStart({
      ...HOME_CARD,
      scan_folder: scanWith({ value: { cardState: "wont-open", findings: [{ severity: "error", title: "project.godot can't be parsed", detail: "line 3" }] } }),
      send_director_message: { pending: true },
      mint_director_operation_id: { value: "00000000-0000-4000-8000-000000000001" },
    }),
  );
  const { page } = p;
  const c = card(page);
  await c.getByText("This project won't open").waitFor();
  await c.getByRole("button", { name: "Fix with Zembrook" }).click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("send_director_message").length === 1);
  const [sent] = await p.calls("send_director_message");
  assert.equal(sent.chatId, CHATS[0].id);
  assert.match(sent.message, /- project\.godot can't be parsed/);
  await done(p);
});

test("opening the game on its planned day takes the plan's step into the chat", async () => {
  const p = await fakePage(h, signedOutStart(HOME_CARD));
  const { page } = p;
  await card(page).waitFor();
  // A plan a minute from now, with a reminder.
  await page.evaluate((id) => {
    const at = new Date();
    at.setMinutes(at.getMinutes() + 1);
    const day = `${at.getFullYear()}-${String(at.getMonth() + 1).padStart(2, "0")}-${String(at.getDate()).padStart(2, "0")}`;
    localStorage.setItem(`zembrook.nextSession.plan:${id}`, JSON.stringify({ atMs: at.getTime(), when: "picked", step: "Tune the jump", reminder: true, madeOn: day }));
  }, CHATS[0].id);
  await page.reload();
  const c = card(page);
  await c.getByText("You planned this for today: Tune the jump").waitFor();
  await c.getByRole("button", { name: "Open in editor" }).click();
  await page.getByRole("textbox", { name: "Message" }).waitFor();
  assert.equal(await page.getByRole("textbox", { name: "Message" }).inputValue(), "Tune the jump");
  assert.equal(await page.evaluate((id) => localStorage.getItem(`zembrook.nextSession.plan:${id}`), CHATS[0].id), null);
  assert.deepEqual(await p.calls("cancel_next_session_notice"), [{ chatId: CHATS[0].id }]);
  await done(p);
});

test("a row's press follows its folder check: locate, choose another folder, or fix", async () => {
  const p = await fakePage(
    h,
    signedOutStart({
      scan_folder: {
        fn: (args) => {
          if (args.folderPath.endsWith("Cave Diver")) return { refuse: "folder_not_found: gone" };
          if (args.folderPath.endsWith("Tiny Farm")) return { value: { cardState: "not-a-game", findings: [] } };
          if (args.folderPath.endsWith("Moon Rally")) return { value: { cardState: "wont-open", findings: [{ severity: "error", title: "main scene missing", detail: "" }] } };
          return { value: { cardState: "ready", findings: [] } };
        },
      },
      pick_folder: { value: null },
      send_director_message: { pending: true },
      mint_director_operation_id: { value: "00000000-0000-4000-8000-000000000001" },
    }),
  );
  const { page } = p;
  const row = (name) => page.locator(".zb-project-row", { hasText: name }).locator(".zb-project-open");
  await row("Cave Diver").getByText("Folder missing").waitFor();
  await row("Tiny Farm").getByText("No project.godot in this folder").waitFor();
  await row("Cave Diver").click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("pick_folder").length === 1);
  await row("Tiny Farm").click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("pick_folder").length === 2);
  assert.deepEqual((await p.calls("pick_folder")).map((a) => a.title), ["Locate folder…", "Choose a folder"]);
  await row("Moon Rally").getByText("This project won't open").waitFor();
  await row("Moon Rally").click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("send_director_message").length === 1);
  const [sent] = await p.calls("send_director_message");
  assert.equal(sent.chatId, CHATS[3].id);
  assert.match(sent.message, /- main scene missing/);
  await done(p);
});
