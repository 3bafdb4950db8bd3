// The date field's rules: days are "YYYY-MM-DD" (UTC calendar days), values
// add "THH:MM" when the field takes a time.
import { TEXT } from "../text/text";
import { formatDay, isValidDay, parseTypedDay } from "./dateParse";

const pad = (n: number, w = 2) => String(n).padStart(w, "0");

export function todayIso(now: Date = new Date()): string {
  return `${pad(now.getFullYear(), 4)}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

// The leading day of a value or bound, when it is a valid day.
export function dayOf(value: string | null | undefined): string | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(value ?? "");
  if (!m || !isValidDay(Number(m[1]), Number(m[2]), Number(m[3]))) return null;
  return m[0];
}

export function timeOf(value: string | null | undefined): string | null {
  const m = /^\d{4}-\d{2}-\d{2}T(\d{2}):(\d{2})/.exec(value ?? "");
  if (!m || Number(m[1]) > 23 || Number(m[2]) > 59) return null;
  return `${m[1]}:${m[2]}`;
}

export function clampDay(day: string, min: string | null, max: string | null): string {
  if (min && day < min) return min;
  if (max && day > max) return max;
  return day;
}

function parts(day: string): [number, number, number] {
  const [y, m, d] = day.split("-").map(Number);
  return [y, m, d];
}

function fromUtc(t: number): string {
  const at = new Date(t);
  return `${pad(at.getUTCFullYear(), 4)}-${pad(at.getUTCMonth() + 1)}-${pad(at.getUTCDate())}`;
}

export function addDays(day: string, n: number): string {
  const [y, m, d] = parts(day);
  return fromUtc(Date.UTC(y, m - 1, d + n));
}

// Moving by months keeps the day number, clamped to the month's length.
export function addMonths(day: string, n: number): string {
  const [y, m, d] = parts(day);
  const first = new Date(Date.UTC(y, m - 1 + n, 1));
  const last = new Date(Date.UTC(first.getUTCFullYear(), first.getUTCMonth() + 1, 0)).getUTCDate();
  return fromUtc(Date.UTC(first.getUTCFullYear(), first.getUTCMonth(), Math.min(d, last)));
}

// 0 = Sunday … 6 = Saturday; Sunday when the locale does not say.
export function firstDayOfWeek(locale?: string): number {
  try {
    const loc = new Intl.Locale(locale ?? navigator.language) as Intl.Locale & { getWeekInfo?: () => { firstDay: number }; weekInfo?: { firstDay: number } };
    const info = loc.getWeekInfo?.() ?? loc.weekInfo;
    if (info && info.firstDay >= 1 && info.firstDay <= 7) return info.firstDay % 7;
  } catch {
    // Unknown locale.
  }
  return 0;
}

function weekday(day: string): number {
  const [y, m, d] = parts(day);
  return new Date(Date.UTC(y, m - 1, d)).getUTCDay();
}

export function weekStart(day: string, first: number): string {
  return addDays(day, -((weekday(day) - first + 7) % 7));
}

// Six weeks of seven days covering the month of `day`.
export function monthGrid(day: string, first: number): string[] {
  const start = weekStart(`${day.slice(0, 8)}01`, first);
  return Array.from({ length: 42 }, (_, i) => addDays(start, i));
}

export type CalendarKey = { key: string; shiftKey: boolean };

// Where a key moves the calendar's focused day; null for other keys.
export function moveFocus(day: string, e: CalendarKey, first: number): string | null {
  switch (e.key) {
    case "ArrowLeft":
      return addDays(day, -1);
    case "ArrowRight":
      return addDays(day, 1);
    case "ArrowUp":
      return addDays(day, -7);
    case "ArrowDown":
      return addDays(day, 7);
    case "PageUp":
      return addMonths(day, e.shiftKey ? -12 : -1);
    case "PageDown":
      return addMonths(day, e.shiftKey ? 12 : 1);
    case "Home":
      return weekStart(day, first);
    case "End":
      return addDays(weekStart(day, first), 6);
    default:
      return null;
  }
}

const CALENDAR_GAP = 4;
const ROOM_BELOW = 338;
const EDGE = 8;

// The calendar under the field, or above it when little room is left below
// and more is above; kept 8 px from the window's sides.
export function calendarPlacement(field: { left: number; top: number; bottom: number }, view: { width: number; height: number }, width: number, height: number): { left: number; top: number } {
  const below = view.height - field.bottom - CALENDAR_GAP;
  const above = field.top - CALENDAR_GAP;
  const top = below < ROOM_BELOW && above > below ? field.top - CALENDAR_GAP - height : field.bottom + CALENDAR_GAP;
  const left = Math.max(EDGE, Math.min(field.left, view.width - EDGE - width));
  return { left, top };
}

export type DayCommit = { kind: "value"; day: string | null } | { kind: "error"; message: string };

// A typed day checked against the bounds, with the field's own words.
export function commitTypedDay(text: string, opts: { value: string | null; min: string | null; max: string | null; today: string; locale?: string }): DayCommit {
  const valueDay = dayOf(opts.value);
  const fallbackYear = Number((valueDay ?? opts.today).slice(0, 4));
  const typed = parseTypedDay(text, fallbackYear, opts.locale);
  const W = TEXT.dateField;
  if (typed.kind === "empty") return { kind: "value", day: null };
  if (typed.kind === "invalid") return { kind: "error", message: W.invalidDay(formatDay(valueDay ?? opts.today, opts.locale)) };
  if (opts.min && typed.value < opts.min) return { kind: "error", message: W.beforeMin(formatDay(opts.min, opts.locale)) };
  if (opts.max && typed.value > opts.max) return { kind: "error", message: W.afterMax(formatDay(opts.max, opts.locale)) };
  return { kind: "value", day: typed.value };
}

// "9:30" as the user's locale writes it.
export function timeExample(locale?: string): string {
  return formatTime("09:30", locale);
}

export function formatTime(time: string, locale?: string): string {
  const [h, m] = time.split(":").map(Number);
  return new Intl.DateTimeFormat(locale, { hour: "numeric", minute: "2-digit", timeZone: "UTC" }).format(new Date(Date.UTC(2024, 0, 1, h, m)));
}
