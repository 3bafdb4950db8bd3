// Answers read by Home's continue card: the screenshot, the game brief, the
// game key, where the game stands and the playtest news.
import { fail, isRecord, isWhole } from "./read";

// Only an inline PNG is ever drawn: nothing off the page's origin loads.
const PNG = /^data:image\/png;base64,[A-Za-z0-9+/]+=*$/;
const DAY = /^\d{4}-\d{2}-\d{2}$/;
const GAME_KEY = /^zbp_local_asset_[0-9a-f]{64}$/;
// A brief longer than this is not read on Home.
export const GAME_BRIEF_MAX_CHARS = 200_000;

export function readProjectThumbnail(v: unknown): string | null {
  if (v === null) return null;
  if (typeof v !== "string" || !PNG.test(v)) fail("read_project_thumbnail_contract_invalid", "read_project_thumbnail");
  return v;
}

export function readGameBrief(v: unknown): string | null {
  if (v === null) return null;
  if (typeof v !== "string" || v.length > GAME_BRIEF_MAX_CHARS) fail("read_folder_game_brief_contract_invalid", "read_folder_game_brief");
  return v.trim() === "" ? null : v;
}

export function readGameIdentity(v: unknown): string {
  if (typeof v !== "string" || !GAME_KEY.test(v)) fail("game_identity_contract_invalid", "game_identity");
  return v;
}

export type GamePathFacts = {
  plays: number;
  ownPlays: number;
  ownPlaysNeeded: number;
  weeks: number;
  testers: number;
  buildsApart: number;
  firstPlayDay: string | null;
  secondWeekDay: string | null;
  storePage: boolean;
  badge: { earned: boolean; rule: { weeks: number; builds: number; testers: number; daysBetweenBuilds: number } };
};

// The facts of the game from the community service's game path.
export function readGamePath(v: unknown): GamePathFacts {
  const code = "game_path_contract_invalid";
  const bad = (): never => fail(code, "community_call");
  if (!isRecord(v)) bad();
  const r = v as Record<string, unknown>;
  for (const k of ["plays", "ownPlays", "ownPlaysNeeded", "weeks", "testers", "buildsApart"]) if (!isWhole(r[k])) bad();
  for (const k of ["firstPlayDay", "secondWeekDay"]) if (r[k] != null && (typeof r[k] !== "string" || !DAY.test(r[k]))) bad();
  if (r.storePage != null && typeof r.storePage !== "boolean") bad();
  const badge = r.badge;
  if (!isRecord(badge) || typeof badge.earned !== "boolean" || !isRecord(badge.rule)) bad();
  const rule = (badge as { rule: Record<string, unknown> }).rule;
  for (const k of ["weeks", "builds", "testers", "daysBetweenBuilds"]) if (!isWhole(rule[k]) || (rule[k]) < 1) bad();
  return {
    plays: r.plays as number,
    ownPlays: r.ownPlays as number,
    ownPlaysNeeded: r.ownPlaysNeeded as number,
    weeks: r.weeks as number,
    testers: r.testers as number,
    buildsApart: r.buildsApart as number,
    firstPlayDay: typeof r.firstPlayDay === "string" ? r.firstPlayDay : null,
    secondWeekDay: typeof r.secondWeekDay === "string" ? r.secondWeekDay : null,
    storePage: r.storePage === true,
    badge: {
      earned: (badge as { earned: boolean }).earned,
      rule: { weeks: rule.weeks as number, builds: rule.builds as number, testers: rule.testers as number, daysBetweenBuilds: rule.daysBetweenBuilds as number },
    },
  };
}

export type PlaytestActivityLink = { folderPath: string | null; playing: number; reports: number; crashes: number };

// The "desktop:playtest_activity" payload, read field by field; a payload
// of another shape is dropped (null), a link of another shape is skipped.
export function readPlaytestActivity(v: unknown): PlaytestActivityLink[] | null {
  if (!isRecord(v) || !Array.isArray(v.links)) return null;
  return v.links.flatMap((l) =>
    isRecord(l) && isWhole(l.playing) && isWhole(l.reports) && isWhole(l.crashes) && (l.folderPath == null || typeof l.folderPath === "string")
      ? [{ folderPath: typeof l.folderPath === "string" ? l.folderPath : null, playing: l.playing, reports: l.reports, crashes: l.crashes }]
      : [],
  );
}
