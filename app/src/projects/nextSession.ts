// The next session: a planned time to come back to a game, kept in page
// storage per chat, with a system reminder when the program can set one.
// The ask is offered after the person stops a game they started with Play
// (the chat hook takes that moment as an input) and shows again on Home's
// continue card the same day until it is answered.
import { TEXT } from "../text/text";
import { storageGet, storageJson, storageRemove, storageSet } from "../shell/pageStorage";
import type { JsonValue } from "../ipc/generated/commands";

export const PLAN_PREFIX = "zembrook.nextSession.plan:";
export const ASKED_PREFIX = "zembrook.nextSession.asked:";
export const OFFER_PREFIX = "zembrook.nextSession.offer:";
export const TIME_KEY = "zembrook.nextSession.time";
export const DEFAULT_SESSION_TIME = "19:00";
export const NOT_NOW_QUIET_DAYS = 7;
// The picker's bounds: from now plus 5 minutes to 59 days ahead.
export const PICK_MIN_AHEAD_MS = 5 * 60_000;
export const PICK_MAX_DAYS = 59;

export type PlanWhen = "tomorrow_evening" | "saturday" | "next_week" | "picked";
export type Plan = { atMs: number; when: PlanWhen; step: string | null; reminder: boolean; madeOn: string };
export type Offer = { day: string; step: string | null };

const WHENS: readonly PlanWhen[] = ["tomorrow_evening", "saturday", "next_week", "picked"];
const DAY = /^(\d{4})-(\d{2})-(\d{2})$/;

const pad = (n: number) => String(n).padStart(2, "0");

// The local calendar day of a time, as YYYY-MM-DD.
export function localDay(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

function addDays(day: string, days: number): string {
  const m = DAY.exec(day);
  if (!m) return day;
  return localDay(new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]) + days, 12).getTime());
}

// Whole local calendar days from `now`'s day to `at`'s day.
export function daysAhead(at: number, now: number): number {
  const a = new Date(at);
  const b = new Date(now);
  const ua = Date.UTC(a.getFullYear(), a.getMonth(), a.getDate());
  const ub = Date.UTC(b.getFullYear(), b.getMonth(), b.getDate());
  return Math.round((ua - ub) / 86_400_000);
}

export function offerKey(folderPath: string | null, chatId: string): string {
  const folder = folderPath?.trim();
  return folder ? `game:${folder}` : chatId;
}

// "H:MM" (or "HH:MM") of a valid time of day, else null.
export function readSessionTime(text: string | null): { h: number; m: number } | null {
  const m = /^(\d{1,2}):(\d{2})$/.exec(text ?? "");
  if (!m) return null;
  const h = Number(m[1]);
  const min = Number(m[2]);
  return h <= 23 && min <= 59 ? { h, m: min } : null;
}

export function sessionTime(): { h: number; m: number } {
  return readSessionTime(storageGet(TIME_KEY)) ?? { h: 19, m: 0 };
}

// When each offered choice falls: tomorrow, the next Saturday (a week ahead
// on a Saturday) or seven days ahead, at the session time of day.
export function nextSessionAt(when: Exclude<PlanWhen, "picked">, now: number, time: { h: number; m: number }): number {
  const d = new Date(now);
  let ahead = 7;
  if (when === "tomorrow_evening") ahead = 1;
  else if (when === "saturday") ahead = (6 - d.getDay() + 7) % 7 || 7;
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + ahead, time.h, time.m).getTime();
}

const timeWords = (ms: number) => new Date(ms).toLocaleTimeString("en-US", { hour: "numeric", minute: "2-digit" });

// "today at 7:00 PM", "tomorrow at …", "Friday at …" (2 to 6 days ahead),
// else "Mar 14 at …".
export function planLabel(atMs: number, now: number): string {
  const N = TEXT.homeCard.nextSession;
  const ahead = daysAhead(atMs, now);
  const time = timeWords(atMs);
  if (ahead <= 0) return N.today(time);
  if (ahead === 1) return N.tomorrow(time);
  if (ahead <= 6) return N.weekday(new Date(atMs).toLocaleDateString("en-US", { weekday: "long" }), time);
  return N.date(new Date(atMs).toLocaleDateString("en-US", { month: "short", day: "numeric" }), time);
}

// The picker's default for a day: the session time on another day; today,
// the next full hour after now plus 5 minutes, or 23:59 past midnight.
export function pickerDefaultTime(day: string, now: number, time: { h: number; m: number }): string {
  if (day !== localDay(now)) return `${pad(time.h)}:${pad(time.m)}`;
  const soon = new Date(now + PICK_MIN_AHEAD_MS);
  const next = new Date(soon.getFullYear(), soon.getMonth(), soon.getDate(), soon.getHours() + 1, 0);
  if (localDay(next.getTime()) !== day) return "23:59";
  return `${pad(next.getHours())}:00`;
}

export type PickCheck = { ok: true; atMs: number } | { ok: false; problem: "invalid" | "tooSoon" | "tooLate" };

// A typed day (YYYY-MM-DD) and time (H:MM) as a planned moment.
export function checkPicked(day: string, time: string, now: number): PickCheck {
  const d = DAY.exec(day.trim());
  const t = readSessionTime(time.trim());
  if (!d || !t) return { ok: false, problem: "invalid" };
  const at = new Date(Number(d[1]), Number(d[2]) - 1, Number(d[3]), t.h, t.m);
  if (localDay(at.getTime()) !== day.trim()) return { ok: false, problem: "invalid" };
  if (at.getTime() < now + PICK_MIN_AHEAD_MS) return { ok: false, problem: "tooSoon" };
  if (daysAhead(at.getTime(), now) > PICK_MAX_DAYS) return { ok: false, problem: "tooLate" };
  return { ok: true, atMs: at.getTime() };
}

function readPlan(v: unknown): Plan | null {
  if (typeof v !== "object" || v === null || Array.isArray(v)) return null;
  const p = v as Record<string, unknown>;
  if (typeof p.atMs !== "number" || !Number.isFinite(p.atMs) || !WHENS.includes(p.when as PlanWhen)) return null;
  if (p.step != null && typeof p.step !== "string") return null;
  if (typeof p.reminder !== "boolean" || typeof p.madeOn !== "string" || !DAY.test(p.madeOn)) return null;
  return { atMs: p.atMs, when: p.when as PlanWhen, step: typeof p.step === "string" && p.step.trim() !== "" ? p.step : null, reminder: p.reminder, madeOn: p.madeOn };
}

// The chat's plan; one whose day has passed is removed as it is read.
export function loadPlan(chatId: string, now: number): Plan | null {
  const key = PLAN_PREFIX + chatId;
  const plan = readPlan(storageJson(key));
  if (!plan) {
    if (storageGet(key) !== null) storageRemove(key);
    return null;
  }
  if (localDay(plan.atMs) < localDay(now)) {
    storageRemove(key);
    return null;
  }
  return plan;
}

// The last day until which the ask stays away, or null.
function askedUntil(key: string): string | null {
  const v = storageGet(ASKED_PREFIX + key);
  return v !== null && DAY.test(v) ? v : null;
}

function markAsked(key: string, until: string): void {
  const known = askedUntil(key);
  if (known === null || until > known) storageSet(ASKED_PREFIX + key, until);
}

export function askedToday(key: string, now: number): boolean {
  const until = askedUntil(key);
  return until !== null && until >= localDay(now);
}

export function loadOffer(key: string): Offer | null {
  const v = storageJson(OFFER_PREFIX + key);
  if (typeof v !== "object" || v === null || Array.isArray(v)) return null;
  const o = v as Record<string, unknown>;
  if (typeof o.day !== "string" || !DAY.test(o.day) || (o.step != null && typeof o.step !== "string")) return null;
  return { day: o.day, step: typeof o.step === "string" && o.step.trim() !== "" ? o.step : null };
}

export type Report = (eventName: string, metadata: { [key: string]: JsonValue }) => void;
export type Invoke = (command: "schedule_next_session_notice" | "cancel_next_session_notice", args: Record<string, JsonValue>) => Promise<unknown>;

// After the person stops a game they started with Play: offer the ask once
// a day per game, unless a plan exists. Held out of the feature, the day is
// only marked. Answers whether the ask shows.
export function offerNextSession(o: { key: string; chatId: string; step: string | null; available: boolean; now: number; report: Report }): boolean {
  if (askedToday(o.key, o.now) || loadPlan(o.chatId, o.now)) return false;
  const today = localDay(o.now);
  markAsked(o.key, today);
  if (!o.available) {
    o.report("desktop.next_session_ask_shown", { arm: "held_out", surface: "chat" });
    return false;
  }
  storageSet(OFFER_PREFIX + o.key, JSON.stringify({ day: today, step: o.step }));
  o.report("desktop.next_session_ask_shown", { arm: "shown", surface: "chat" });
  return true;
}

// Home asks again on the day of an offer that was not answered: no plan and
// no quiet period after "No reminder".
export function homeAskDue(key: string, chatId: string, now: number): Offer | null {
  const offer = loadOffer(key);
  if (!offer || offer.day !== localDay(now) || loadPlan(chatId, now)) return null;
  const until = askedUntil(key);
  if (until !== null && until > localDay(now)) return null;
  return offer;
}

const toHoursAhead = (atMs: number, now: number) => Math.max(0, Math.round((atMs - now) / 3_600_000));

export type PlanOutcome = { plan: Plan; failed: boolean };

export async function planNextSession(o: {
  chatId: string;
  key: string;
  game: string;
  when: PlanWhen;
  atMs: number;
  step: string | null;
  now: number;
  invoke: Invoke;
  report: Report;
}): Promise<PlanOutcome> {
  const N = TEXT.homeCard.nextSession;
  markAsked(o.key, localDay(o.now));
  let reminder = false;
  let failed = false;
  try {
    const answer = await o.invoke("schedule_next_session_notice", {
      chatId: o.chatId,
      atUtcMs: o.atMs,
      title: N.reminderTitle(o.game),
      body: o.step ? N.reminderBody(o.step) : N.reminderBodyNoStep,
      openLabel: N.reminderOpen,
      step: o.step ?? "",
    });
    if (typeof answer !== "boolean") throw new Error("schedule_next_session_notice_contract_invalid");
    reminder = answer;
  } catch {
    failed = true;
  }
  const plan: Plan = { atMs: o.atMs, when: o.when, step: o.step, reminder, madeOn: localDay(o.now) };
  storageSet(PLAN_PREFIX + o.chatId, JSON.stringify(plan));
  storageRemove(OFFER_PREFIX + o.key);
  if (o.when === "picked") {
    const at = new Date(o.atMs);
    storageSet(TIME_KEY, `${at.getHours()}:${pad(at.getMinutes())}`);
  }
  o.report("desktop.next_session_answered", { choice: o.when, hoursAhead: toHoursAhead(o.atMs, o.now), reminder });
  return { plan, failed };
}

export async function cancelNextSession(o: { chatId: string; key: string; now: number; invoke: Invoke; report: Report }): Promise<void> {
  const plan = loadPlan(o.chatId, o.now);
  storageRemove(PLAN_PREFIX + o.chatId);
  storageRemove(OFFER_PREFIX + o.key);
  try {
    await o.invoke("cancel_next_session_notice", { chatId: o.chatId });
  } catch {
    // The plan is gone here; a reminder the program could not drop still
    // opens the game, which is harmless.
  }
  o.report("desktop.next_session_answered", { choice: "cancelled", hoursAhead: plan ? toHoursAhead(plan.atMs, o.now) : 0, reminder: plan?.reminder ?? false });
}

// "No reminder": the ask stays away for NOT_NOW_QUIET_DAYS.
export function declineNextSession(o: { key: string; now: number; report: Report }): void {
  markAsked(o.key, addDays(localDay(o.now), NOT_NOW_QUIET_DAYS));
  storageRemove(OFFER_PREFIX + o.key);
  o.report("desktop.next_session_answered", { choice: "no_reminder", hoursAhead: 0, reminder: false });
}

// Opening the game from Home on the planned day takes the plan: its step
// goes with the opening, the plan is cleared and a reminder still ahead is
// dropped.
export function takeTodaysPlan(o: { chatId: string; now: number; invoke: Invoke }): Plan | null {
  const plan = loadPlan(o.chatId, o.now);
  if (!plan || localDay(plan.atMs) !== localDay(o.now)) return null;
  storageRemove(PLAN_PREFIX + o.chatId);
  if (plan.reminder && plan.atMs > o.now) void o.invoke("cancel_next_session_notice", { chatId: o.chatId }).catch(() => {});
  return plan;
}
