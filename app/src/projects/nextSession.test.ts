import { beforeEach, describe, expect, test } from "vitest";
import {
  ASKED_PREFIX,
  cancelNextSession,
  checkPicked,
  declineNextSession,
  homeAskDue,
  loadPlan,
  localDay,
  nextSessionAt,
  NOT_NOW_QUIET_DAYS,
  offerKey,
  offerNextSession,
  OFFER_PREFIX,
  pickerDefaultTime,
  planLabel,
  planNextSession,
  PLAN_PREFIX,
  sessionTime,
  takeTodaysPlan,
  TIME_KEY,
  type Invoke,
} from "./nextSession";

// Local times, so the table holds in any time zone.
const at = (y: number, mo: number, d: number, h = 12, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime();
const SEVEN = { h: 19, m: 0 };

describe("when each choice falls", () => {
  // 2026-03-11 is a Wednesday, 2026-03-14 a Saturday.
  test.each<[string, number, "tomorrow_evening" | "saturday" | "next_week", number]>([
    ["Wednesday, tomorrow", at(2026, 3, 11, 9), "tomorrow_evening", at(2026, 3, 12, 19)],
    ["Wednesday, Saturday", at(2026, 3, 11, 9), "saturday", at(2026, 3, 14, 19)],
    ["Saturday, next Saturday", at(2026, 3, 14, 9), "saturday", at(2026, 3, 21, 19)],
    ["Friday night, Saturday", at(2026, 3, 13, 23, 30), "saturday", at(2026, 3, 14, 19)],
    ["next week", at(2026, 3, 11, 9), "next_week", at(2026, 3, 18, 19)],
    ["month end, tomorrow", at(2026, 3, 31, 9), "tomorrow_evening", at(2026, 4, 1, 19)],
  ])("%s", (_n, now, when, want) => {
    expect(nextSessionAt(when, now, SEVEN)).toBe(want);
  });

  test.each([
    [at(2026, 3, 11, 20), "today at 8:00 PM"],
    [at(2026, 3, 12, 19), "tomorrow at 7:00 PM"],
    [at(2026, 3, 14, 19, 30), "Saturday at 7:30 PM"],
    [at(2026, 3, 17, 9), "Tuesday at 9:00 AM"],
    [at(2026, 3, 18, 19), "Mar 18 at 7:00 PM"],
  ])("planned label %#", (when, want) => {
    expect(planLabel(when, at(2026, 3, 11, 9))).toBe(want);
  });
});

describe("the picker", () => {
  const now = at(2026, 3, 11, 14, 20);
  test.each([
    ["2026-03-11", now, "15:00"],
    ["2026-03-11", at(2026, 3, 11, 14, 56), "16:00"],
    ["2026-03-11", at(2026, 3, 11, 23, 10), "23:59"],
    ["2026-03-12", now, "19:00"],
  ])("default time on %s %#", (day, when, want) => {
    expect(pickerDefaultTime(day, when, SEVEN)).toBe(want);
  });

  test.each([
    ["2026-03-11", "14:26", { ok: true, atMs: at(2026, 3, 11, 14, 26) }],
    ["2026-03-11", "14:24", { ok: false, problem: "tooSoon" }],
    ["2026-03-10", "19:00", { ok: false, problem: "tooSoon" }],
    ["2026-05-09", "19:00", { ok: true, atMs: at(2026, 5, 9, 19) }],
    ["2026-05-10", "09:00", { ok: false, problem: "tooLate" }],
    ["2026-02-30", "19:00", { ok: false, problem: "invalid" }],
    ["2026-03-12", "24:00", { ok: false, problem: "invalid" }],
    ["tomorrow", "7pm", { ok: false, problem: "invalid" }],
  ])("%s %s", (day, time, want) => {
    expect(checkPicked(day, time, now)).toEqual(want);
  });
});

describe("plans, offers and answers in page storage", () => {
  const now = at(2026, 3, 11, 9);
  const today = localDay(now);
  const key = offerKey("/home/me/games/Star Hopper", "chat_1");
  let rows: [string, Record<string, unknown>][];
  let calls: [string, Record<string, unknown>][];
  const report = (name: string, meta: Record<string, unknown>) => void rows.push([name, meta]);
  const answering =
    (answer: () => unknown): Invoke =>
    (command, args) => {
      calls.push([command, args]);
      return Promise.resolve().then(answer);
    };
  beforeEach(() => {
    window.localStorage.clear();
    rows = [];
    calls = [];
  });

  test("the offer key is the game's folder, or the chat's own id", () => {
    expect(key).toBe("game:/home/me/games/Star Hopper");
    expect(offerKey("  ", "chat_2")).toBe("chat_2");
  });

  test("offered once a day; Home asks again that day until answered", () => {
    expect(offerNextSession({ key, chatId: "chat_1", step: "Add a boss", available: true, now, report })).toBe(true);
    expect(offerNextSession({ key, chatId: "chat_1", step: "Add a boss", available: true, now: now + 3_600_000, report })).toBe(false);
    expect(rows).toEqual([["desktop.next_session_ask_shown", { arm: "shown", surface: "chat" }]]);
    expect(homeAskDue(key, "chat_1", now)).toEqual({ day: today, step: "Add a boss" });
    expect(homeAskDue(key, "chat_1", at(2026, 3, 12, 9))).toBeNull();
    declineNextSession({ key, now, report });
    expect(homeAskDue(key, "chat_1", now)).toBeNull();
    expect(window.localStorage.getItem(ASKED_PREFIX + key)).toBe(localDay(at(2026, 3, 11 + NOT_NOW_QUIET_DAYS)));
    expect(offerNextSession({ key, chatId: "chat_1", step: null, available: true, now: at(2026, 3, 17, 9), report })).toBe(false);
    expect(offerNextSession({ key, chatId: "chat_1", step: null, available: true, now: at(2026, 3, 19, 9), report })).toBe(true);
    expect(rows[1]).toEqual(["desktop.next_session_answered", { choice: "no_reminder", hoursAhead: 0, reminder: false }]);
  });

  test("held out of the feature, the day is only marked", () => {
    expect(offerNextSession({ key, chatId: "chat_1", step: null, available: false, now, report })).toBe(false);
    expect(rows).toEqual([["desktop.next_session_ask_shown", { arm: "held_out", surface: "chat" }]]);
    expect(window.localStorage.getItem(OFFER_PREFIX + key)).toBeNull();
    expect(homeAskDue(key, "chat_1", now)).toBeNull();
  });

  test.each<[string, () => unknown, boolean, boolean]>([
    ["a reminder set", () => true, true, false],
    ["no reminder on this computer", () => false, false, false],
    ["a refused schedule", () => Promise.reject(new Error("Command schedule_next_session_notice not found")), false, true],
    ["an answer of another kind", () => "yes", false, true],
  ])("planning with %s", async (_n, answer, reminder, failed) => {
    const when = at(2026, 3, 12, 19);
    const r = await planNextSession({ chatId: "chat_1", key, game: "Star Hopper", when: "tomorrow_evening", atMs: when, step: "Add a boss", now, invoke: answering(answer), report });
    expect(r).toEqual({ plan: { atMs: when, when: "tomorrow_evening", step: "Add a boss", reminder, madeOn: today }, failed });
    expect(calls).toEqual([
      ["schedule_next_session_notice", { chatId: "chat_1", atUtcMs: when, title: "Star Hopper: your planned session", body: "Next up: Add a boss", openLabel: "Open", step: "Add a boss" }],
    ]);
    expect(loadPlan("chat_1", now)).toEqual(r.plan);
    expect(rows).toEqual([["desktop.next_session_answered", { choice: "tomorrow_evening", hoursAhead: 34, reminder }]]);
    expect(offerNextSession({ key, chatId: "chat_1", step: null, available: true, now: at(2026, 3, 12, 9), report })).toBe(false);
  });

  test("a picked time sets the session time; no step asks to pick up where it was left", async () => {
    await planNextSession({ chatId: "chat_1", key, game: "G", when: "picked", atMs: at(2026, 3, 11, 8, 5) + 86_400_000, step: null, now, invoke: answering(() => false), report });
    expect(calls[0][1].body).toBe("Pick up where you left off.");
    expect(window.localStorage.getItem(TIME_KEY)).toBe("8:05");
    expect(sessionTime()).toEqual({ h: 8, m: 5 });
  });

  test("cancelling removes the plan and drops the reminder", async () => {
    await planNextSession({ chatId: "chat_1", key, game: "G", when: "next_week", atMs: at(2026, 3, 18, 19), step: null, now, invoke: answering(() => true), report });
    calls = [];
    await cancelNextSession({ chatId: "chat_1", key, now, invoke: answering(() => Promise.reject(new Error("x"))), report });
    expect(loadPlan("chat_1", now)).toBeNull();
    expect(calls).toEqual([["cancel_next_session_notice", { chatId: "chat_1" }]]);
    expect(rows.at(-1)).toEqual(["desktop.next_session_answered", { choice: "cancelled", hoursAhead: 178, reminder: true }]);
  });

  test("a plan whose day has passed, or that does not read, is removed when read", () => {
    window.localStorage.setItem(PLAN_PREFIX + "chat_1", JSON.stringify({ atMs: at(2026, 3, 10, 19), when: "picked", step: null, reminder: false, madeOn: "2026-03-09" }));
    window.localStorage.setItem(PLAN_PREFIX + "chat_2", JSON.stringify({ atMs: "soon", when: "picked", reminder: false, madeOn: "2026-03-09" }));
    window.localStorage.setItem(PLAN_PREFIX + "chat_3", JSON.stringify({ atMs: at(2026, 3, 11, 7), when: "picked", step: null, reminder: false, madeOn: "2026-03-09" }));
    expect(loadPlan("chat_1", now)).toBeNull();
    expect(loadPlan("chat_2", now)).toBeNull();
    expect(window.localStorage.getItem(PLAN_PREFIX + "chat_1")).toBeNull();
    expect(window.localStorage.getItem(PLAN_PREFIX + "chat_2")).toBeNull();
    // Earlier today still counts as today's plan.
    expect(loadPlan("chat_3", now)?.atMs).toBe(at(2026, 3, 11, 7));
  });

  test("opening on the planned day takes the plan; a reminder still ahead is dropped", async () => {
    await planNextSession({ chatId: "chat_1", key, game: "G", when: "picked", atMs: at(2026, 3, 11, 19), step: "Tune the jump", now, invoke: answering(() => true), report });
    calls = [];
    expect(takeTodaysPlan({ chatId: "chat_1", now: at(2026, 3, 10, 9), invoke: answering(() => null) })).toBeNull();
    expect(takeTodaysPlan({ chatId: "chat_1", now, invoke: answering(() => null) })?.step).toBe("Tune the jump");
    expect(calls).toEqual([["cancel_next_session_notice", { chatId: "chat_1" }]]);
    expect(loadPlan("chat_1", now)).toBeNull();
  });
});
