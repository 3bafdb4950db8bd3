// Where a game stands: the milestones counted from the cloud service's
// facts of the game, the next one, those done since the last visit, and
// the "No AI slop" badge's counts.
import { TEXT } from "../text/text";
import type { GamePathFacts } from "../ipc/contracts/home";
import { storageJson, storageSet } from "../shell/pageStorage";

export const GAME_PATH_DONE_PREFIX = "zembrook.gamePath.done:";
export const GAME_PATH_PREFIX = "/v1/community/games/me/path?project=";

export type StepKind = "first_playable" | "played_yourself" | "brief_step" | "second_week" | "first_tester" | "second_build" | "store_page";
// What a step's press does; "share" and "steam" open screens that are not
// in this page yet, so they draw no button.
export type StepPress = "open" | "play" | "share" | "steam" | null;

export type PathStep = { kind: StepKind; label: string; next: string; why: string; done: boolean; day: string | null; press: StepPress };

export type BriefProgress = { done: number; total: number };

const KINDS: readonly StepKind[] = ["first_playable", "played_yourself", "brief_step", "second_week", "first_tester", "second_build", "store_page"];

export function gamePathRequestPath(gameKey: string): string {
  return GAME_PATH_PREFIX + encodeURIComponent(gameKey);
}

// The brief's "Next steps" list: items until the next heading, each done
// when it carries "[x]" (any case) or is wholly struck through.
export function briefProgress(markdown: string | null): BriefProgress | null {
  if (!markdown) return null;
  let inSteps = false;
  let done = 0;
  let total = 0;
  for (const raw of markdown.slice(0, 200_000).split(/\r?\n/)) {
    const line = raw.trim();
    const heading = /^#{1,6}\s+(.*?)\s*#*$/.exec(line);
    if (heading) {
      if (inSteps) break;
      inSteps = heading[1].trim().toLowerCase() === "next steps";
      continue;
    }
    if (!inSteps) continue;
    const item = /^(?:[-*+]|\d+[.)])\s+(.*)$/.exec(line);
    if (!item) continue;
    total++;
    const body = item[1].trim();
    if (/^\[[xX]\]/.test(body) || /^~~.+~~$/.test(body)) done++;
  }
  return total > 0 ? { done, total } : null;
}

// The steps in order; the brief's step only when the game has a brief.
export function gamePathSteps(f: GamePathFacts, brief: BriefProgress | null, hasBrief: boolean): PathStep[] {
  const S = TEXT.homeCard.gamePath.steps;
  const left = Math.max(1, f.ownPlaysNeeded - f.ownPlays);
  const steps: PathStep[] = [
    { kind: "first_playable", ...S.firstPlayable, done: f.plays > 0, day: f.firstPlayDay, press: "open" },
    { kind: "played_yourself", label: S.playedYourself.label, next: S.playedYourself.next(left), why: S.playedYourself.why, done: f.ownPlays >= f.ownPlaysNeeded && f.ownPlays > 0, day: null, press: "play" },
    { kind: "brief_step", ...S.briefStep, done: (brief?.done ?? 0) > 0, day: null, press: "open" },
    { kind: "second_week", ...S.secondWeek, done: f.weeks >= 2, day: f.secondWeekDay, press: null },
    { kind: "first_tester", ...S.firstTester, done: f.testers >= 1, day: null, press: "share" },
    { kind: "second_build", label: S.secondBuild.label, next: S.secondBuild.next(f.badge.rule.daysBetweenBuilds), why: S.secondBuild.why, done: f.buildsApart >= 2, day: null, press: "share" },
    { kind: "store_page", ...S.storePage, done: f.storePage, day: null, press: "steam" },
  ];
  return hasBrief ? steps : steps.filter((s) => s.kind !== "brief_step");
}

export function nextStep(steps: readonly PathStep[]): PathStep | null {
  return steps.find((s) => !s.done) ?? null;
}

// A step's line in the full list.
export function stepLine(s: PathStep): string {
  const G = TEXT.homeCard.gamePath;
  if (!s.done) return G.notYet(s.label);
  return s.day ? G.doneOn(s.label, dayWords(s.day)) : G.done(s.label);
}

function dayWords(day: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
  if (!m) return day;
  return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12).toLocaleDateString("en-US", { month: "short", day: "numeric" });
}

// The badge's three counts, each capped at the rule.
export function badgeCounts(f: GamePathFacts): { name: "weeks" | "builds" | "testers"; count: number; needed: number }[] {
  const r = f.badge.rule;
  return [
    { name: "weeks", count: Math.min(f.weeks, r.weeks), needed: r.weeks },
    { name: "builds", count: Math.min(f.buildsApart, r.builds), needed: r.builds },
    { name: "testers", count: Math.min(f.testers, r.testers), needed: r.testers },
  ];
}

// Whole days since the first play (0 when it is not known).
export function gameAgeDays(f: GamePathFacts, now: number): number {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(f.firstPlayDay ?? "");
  if (!m) return 0;
  const first = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  const d = new Date(now);
  const today = Date.UTC(d.getFullYear(), d.getMonth(), d.getDate());
  return Math.max(0, Math.floor((today - first) / 86_400_000));
}

// The steps done now that were not done at the last visit; the list kept
// for the game is brought up to date. Unreadable stored lists count as none.
export function takeNewlyDone(gameKey: string, steps: readonly PathStep[]): StepKind[] {
  const key = GAME_PATH_DONE_PREFIX + gameKey;
  const stored = storageJson(key);
  const known = new Set(Array.isArray(stored) ? stored.filter((k): k is StepKind => KINDS.includes(k as StepKind)) : []);
  const done = steps.filter((s) => s.done).map((s) => s.kind);
  const fresh = done.filter((k) => !known.has(k));
  if (fresh.length || done.length !== known.size) storageSet(key, JSON.stringify([...new Set([...known, ...done])]));
  return fresh;
}
