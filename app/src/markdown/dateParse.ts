// Typed days and times of the date field. Days are "YYYY-MM-DD"; times "HH:MM".
const MONTHS_EN = ["january", "february", "march", "april", "may", "june", "july", "august", "september", "october", "november", "december"];

export function isValidDay(y: number, m: number, d: number): boolean {
  if (!(y >= 1000 && y <= 9999 && m >= 1 && m <= 12 && d >= 1)) return false;
  return d <= new Date(Date.UTC(y, m, 0)).getUTCDate();
}

const pad = (n: number, w = 2) => String(n).padStart(w, "0");
const iso = (y: number, m: number, d: number) => (isValidDay(y, m, d) ? `${pad(y, 4)}-${pad(m)}-${pad(d)}` : null);

function monthNames(locale: string | undefined): string[][] {
  const names: string[][] = MONTHS_EN.map((n) => [n, n.slice(0, 3)]);
  try {
    for (let m = 0; m < 12; m++) {
      const at = new Date(Date.UTC(2024, m, 15));
      for (const month of ["long", "short"] as const)
        names[m].push(new Intl.DateTimeFormat(locale, { month, timeZone: "UTC" }).format(at).toLowerCase().replace(/\./g, ""));
    }
  } catch {
    // The English names stand.
  }
  return names;
}

// The month a word names: at least 3 letters, a prefix of a month's name
// (or such a name a prefix of it); null when none or several months fit.
function monthOf(word: string, locale: string | undefined): number | null {
  if (word.length < 3) return null;
  const hits = new Set<number>();
  monthNames(locale).forEach((names, m) => {
    if (names.some((n) => n.startsWith(word) || (n.length >= 3 && word.startsWith(n)))) hits.add(m + 1);
  });
  return hits.size === 1 ? [...hits][0] : null;
}

const year2 = (text: string) => (text.length <= 2 ? 2000 + Number(text) : Number(text));

// The order the locale writes a numeric date in.
function numericOrder(locale: string | undefined): ("y" | "m" | "d")[] {
  try {
    const parts = new Intl.DateTimeFormat(locale, { year: "numeric", month: "numeric", day: "numeric" }).formatToParts(new Date(Date.UTC(2024, 10, 22)));
    const order = parts.filter((p) => p.type === "year" || p.type === "month" || p.type === "day").map((p) => (p.type === "year" ? "y" : p.type === "month" ? "m" : "d"));
    if (order.length === 3) return order;
  } catch {
    // Fall through.
  }
  return ["m", "d", "y"];
}

export type TypedDay = { kind: "empty" } | { kind: "day"; value: string } | { kind: "invalid" };

export function parseTypedDay(text: string, fallbackYear: number, locale?: string): TypedDay {
  const t = text.trim();
  if (t === "") return { kind: "empty" };
  const direct = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(t);
  const done = (v: string | null): TypedDay => (v ? { kind: "day", value: v } : { kind: "invalid" });
  if (direct) return done(iso(Number(direct[1]), Number(direct[2]), Number(direct[3])));
  const tokens = t.toLowerCase().match(/\p{L}+|\d+/gu) ?? [];
  const words: string[] = [];
  const numbers: string[] = [];
  tokens.forEach((tok, i) => {
    if (/^\d+$/.test(tok)) numbers.push(tok);
    else if (["st", "nd", "rd", "th"].includes(tok) && i > 0 && /^\d+$/.test(tokens[i - 1])) return;
    else words.push(tok);
  });
  if (words.length > 1) return { kind: "invalid" };
  if (words.length === 1) {
    const m = monthOf(words[0], locale);
    if (m === null) return { kind: "invalid" };
    if (numbers.length === 1 && numbers[0].length <= 2) return done(iso(fallbackYear, m, Number(numbers[0])));
    if (numbers.length === 2 && numbers[0].length === 4) return done(iso(Number(numbers[0]), m, Number(numbers[1])));
    if (numbers.length === 2 && numbers[0].length <= 2) return done(iso(year2(numbers[1]), m, Number(numbers[0])));
    return { kind: "invalid" };
  }
  if (numbers.length === 3) {
    if (numbers[0].length === 4) return done(iso(Number(numbers[0]), Number(numbers[1]), Number(numbers[2])));
    const order = numericOrder(locale);
    const at = (k: "y" | "m" | "d") => numbers[order.indexOf(k)];
    return done(iso(year2(at("y")), Number(at("m")), Number(at("d"))));
  }
  if (numbers.length === 2) return done(iso(fallbackYear, Number(numbers[0]), Number(numbers[1])));
  return { kind: "invalid" };
}

export function parseTypedTime(text: string): string | null {
  const m = /^\s*(\d{1,2})(?:[:.h]?(\d{2}))?\s*(?:([ap])\.?\s*(?:m\.?)?)?\s*$/i.exec(text);
  if (!m) return null;
  let hour = Number(m[1]);
  const minute = m[2] === undefined ? 0 : Number(m[2]);
  if (minute > 59) return null;
  const half = m[3]?.toLowerCase();
  if (half) {
    if (hour < 1 || hour > 12) return null;
    hour = (hour % 12) + (half === "p" ? 12 : 0);
  } else if (hour > 23) return null;
  return `${pad(hour)}:${pad(minute)}`;
}

// The day in the user's locale: short month, numeric day and year, in UTC.
export function formatDay(day: string, locale?: string): string {
  const [y, m, d] = day.slice(0, 10).split("-").map(Number);
  return new Intl.DateTimeFormat(locale, { month: "short", day: "numeric", year: "numeric", timeZone: "UTC" }).format(new Date(Date.UTC(y, m - 1, d)));
}
