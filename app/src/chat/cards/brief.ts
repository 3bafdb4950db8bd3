// The game brief a turn proposes, and GAME-BRIEF.md as the page writes it
// when the user presses Go. A brief with any field out of shape is no brief
// at all: the card is not shown rather than shown half.
import { isRecord } from "../../ipc/contracts/read";

export const BRIEF_LINE_MAX = 2000;
export const BRIEF_NEXT_STEPS_MIN = 1;
export const BRIEF_NEXT_STEPS_MAX = 6;
export const BRIEF_NOT_IN_VERSION_MAX = 8;
export const BRIEF_COMPARABLES_MAX = 6;
const NAME_MAX = 120;
const FACT_MAX = 200;
const URL_MAX = 2000;

export type Comparable = {
  name: string;
  url: string | null;
  publishedUrl: string | null;
  publishedAsOf: string | null;
  studio: string | null;
  team: string | null;
  years: string | null;
  released: string | null;
  price: string | null;
  units: string | null;
  gross: string | null;
  source: string | null;
  reviews: string | null;
  seenBy: string | null;
  appId: number | null;
  storePageMonths: number | null;
};

export type Brief = {
  title: string;
  game: string;
  looks: string;
  firstPlayable: string;
  nextSteps: string[];
  notInThisVersion: string[];
  comparables: Comparable[];
  comparablesLookup: "none_found" | "failed" | null;
  comparablesLookupReason: string | null;
  kind: "2d" | "3d" | null;
  kindWhy: string | null;
};

const oneLine = (s: string) => !/[\r\n]/.test(s);

// Trimmed text within the line cap, else undefined.
function text(v: unknown, max = BRIEF_LINE_MAX, single = false): string | undefined {
  if (typeof v !== "string") return undefined;
  const t = v.trim();
  if (t === "" || Array.from(t).length > max || (single && !oneLine(t))) return undefined;
  return t;
}

function optional(v: unknown, max: number): string | null {
  return text(v, max, true) ?? null;
}

function httpsUrl(v: unknown): string | null {
  const t = text(v, URL_MAX, true);
  if (!t) return null;
  try {
    return new URL(t).protocol === "https:" ? t : null;
  } catch {
    return null;
  }
}

function lines(v: unknown, min: number, max: number): string[] | undefined {
  if (v === undefined || v === null) return min === 0 ? [] : undefined;
  if (!Array.isArray(v) || v.length < min || v.length > max) return undefined;
  const out: string[] = [];
  for (const x of v) {
    const t = text(x, BRIEF_LINE_MAX, true);
    if (t === undefined) return undefined;
    out.push(t);
  }
  return out;
}

// The app number of a Steam store page address, when it has one.
function steamAppId(url: string | null): number | null {
  const m = url ? /\/app\/(\d{1,10})(?:\/|$)/.exec(url) : null;
  const n = m ? Number(m[1]) : NaN;
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

function comparable(v: unknown): Comparable | undefined {
  if (!isRecord(v)) return undefined;
  const name = text(v.name, NAME_MAX, true);
  if (!name) return undefined;
  const url = httpsUrl(v.url);
  const appId = typeof v.appId === "number" && Number.isSafeInteger(v.appId) && v.appId > 0 ? v.appId : steamAppId(url);
  const months = typeof v.storePageMonths === "number" && Number.isInteger(v.storePageMonths) && v.storePageMonths >= 1 && v.storePageMonths <= 240 ? v.storePageMonths : null;
  const asOf = typeof v.publishedAsOf === "string" && /^\d{4}-\d{2}-\d{2}$/.test(v.publishedAsOf) ? v.publishedAsOf : null;
  const fact = (k: string) => optional(v[k], FACT_MAX);
  return {
    name,
    url,
    publishedUrl: httpsUrl(v.publishedUrl),
    publishedAsOf: asOf,
    studio: fact("studio"),
    team: fact("team"),
    years: fact("years"),
    released: fact("released"),
    price: fact("price"),
    units: fact("units"),
    gross: fact("gross"),
    source: fact("source"),
    reviews: fact("reviews"),
    seenBy: fact("seenBy"),
    appId,
    storePageMonths: months,
  };
}

export function briefFromTurnResult(v: unknown): Brief | null {
  if (!isRecord(v)) return null;
  const title = text(v.title, BRIEF_LINE_MAX, true);
  const game = text(v.game);
  const looks = text(v.looks);
  const firstPlayable = text(v.firstPlayable);
  const nextSteps = lines(v.nextSteps, BRIEF_NEXT_STEPS_MIN, BRIEF_NEXT_STEPS_MAX);
  const notInThisVersion = lines(v.notInThisVersion, 0, BRIEF_NOT_IN_VERSION_MAX);
  if (!title || !game || !looks || !firstPlayable || !nextSteps || !notInThisVersion) return null;
  const comparables = Array.isArray(v.comparables) ? v.comparables.slice(0, BRIEF_COMPARABLES_MAX).map(comparable).filter((c): c is Comparable => c !== undefined) : [];
  const lookup = comparables.length === 0 && (v.comparablesLookup === "none_found" || v.comparablesLookup === "failed") ? v.comparablesLookup : null;
  return {
    title,
    game,
    looks,
    firstPlayable,
    nextSteps,
    notInThisVersion,
    comparables,
    comparablesLookup: lookup,
    comparablesLookupReason: lookup === "failed" ? optional(v.comparablesLookupReason, FACT_MAX) : null,
    kind: v.kind === "2d" || v.kind === "3d" ? v.kind : null,
    kindWhy: text(v.kindWhy) ?? null,
  };
}

const cell = (s: string | null) => (s ?? "").replace(/\|/g, "\\|");

// "2d: because…" style prefixes go; the first letter is raised.
function kindReason(why: string): string {
  const t = why.replace(/^\s*[23]d\s*[:\-–—]\s*/i, "").trim();
  return t ? t[0].toUpperCase() + t.slice(1) : t;
}

function comparableRow(c: Comparable): string {
  const name = c.url ? `[${c.name.replace(/[[\]]/g, "\\$&")}](${c.url})` : c.name;
  const sales = [c.units, c.gross].filter((x): x is string => !!x).join(", ");
  const source = c.publishedUrl || c.publishedAsOf ? [c.source, c.publishedAsOf, c.publishedUrl].filter((x): x is string => !!x).join(": ") : (c.source ?? "");
  const seen = [c.storePageMonths !== null ? `Coming Soon page up ${c.storePageMonths} months before release` : null, c.seenBy].filter((x): x is string => !!x).join("; ");
  return `| ${[name, c.studio, c.team, c.years, c.released, c.price, c.reviews, sales, source, seen].map((x) => (x === name ? x.replace(/\|/g, "\\|") : cell(x))).join(" | ")} |`;
}

const localDate = (at: Date) => `${at.getFullYear()}-${String(at.getMonth() + 1).padStart(2, "0")}-${String(at.getDate()).padStart(2, "0")}`;

export function gameBriefMarkdown(b: Brief, approvedAt: Date): string {
  const blocks: string[] = [`# ${b.title}`, `## The game\n${b.game}`, `## How it looks\n${b.looks}`];
  if (b.kind) blocks.push(`## 2D or 3D\n${b.kind === "2d" ? "2D" : "3D"}${b.kindWhy ? `. ${kindReason(b.kindWhy)}` : ""}`);
  blocks.push(`## First playable\n${b.firstPlayable}`);
  blocks.push(`## Next steps\n${b.nextSteps.map((s, i) => `${i + 1}. [ ] ${s}`).join("\n")}`);
  blocks.push(`## Not in this version\n${b.notInThisVersion.length ? b.notInThisVersion.map((s) => `- ${s}`).join("\n") : "- Nothing named yet."}`);
  if (b.comparables.length) {
    blocks.push(
      [
        "## Comparable games",
        "| Game | Studio | Team | Years | Released | Price | Reviews | Sales | Source | How it got seen |",
        `|${" --- |".repeat(10)}`,
        ...b.comparables.map(comparableRow),
      ].join("\n"),
    );
  }
  blocks.push(`## Approved\n${localDate(approvedAt)}`);
  return `${blocks.join("\n\n")}\n`;
}
