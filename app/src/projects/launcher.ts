// Home's projects: derived from the chats and the folders the user added.
import { TEXT } from "../text/text";
import type { Chat } from "../ipc/contracts/snapshot";
import type { ProjectCardAnswer, FolderCheck } from "../ipc/contracts/projects";
import type { HiddenProject } from "./hiddenProjects";

export const HOME_LIST_CAP = 5;
export const SORT_KEY = "zembrook.desktopLocal.projectSort.v1";
export const LAUNCH_BUSY_REASON = TEXT.home.launchBusy;

const trimSlashes = (path: string) => path.trim().replace(/[\\/]+$/, "");

// While a project opens, every other project (and the open controls, which
// name none) refuse with the reason; the one opening stays live. `opening`
// may be the folder, a file in it (project.godot) or the zip being unpacked.
export function launchBusyReason(opening: string | null, folder: string | null): string | null {
  if (opening === null || trimSlashes(opening) === "") return null;
  if (folder === null) return LAUNCH_BUSY_REASON;
  const a = trimSlashes(opening);
  const f = trimSlashes(folder);
  if (f !== "" && (a === f || a.startsWith(`${f}/`) || a.startsWith(`${f}\\`))) return null;
  return LAUNCH_BUSY_REASON;
}

export type LauncherProject = {
  id: string;
  folderPath: string;
  name: string;
  chatCount: number;
  openSessionId: string | null;
  updatedAt: number;
  askedAt: number | null;
  icon: string | null;
  engineSeries: string | null;
  editedOnDisk: boolean;
};

function lastPart(folder: string): string {
  const parts = folder.split(/[\\/]+/).filter((p) => p !== "");
  return parts[parts.length - 1] ?? "";
}

const ms = (iso: string) => {
  const t = Date.parse(iso);
  return Number.isFinite(t) ? t : 0;
};

export function deriveLauncherProjects(
  chats: readonly Chat[],
  remembered: readonly { folderPath: string; addedAt: number }[],
  lastAskedAt: Record<string, number>,
  cards: Record<string, ProjectCardAnswer | null>,
  hidden: readonly HiddenProject[] = [],
): LauncherProject[] {
  const byFolder = new Map<string, LauncherProject>();
  const ensure = (folder: string, at: number) => {
    let p = byFolder.get(folder);
    if (!p) {
      p = { id: folder, folderPath: folder, name: lastPart(folder) || folder || TEXT.home.untitled, chatCount: 0, openSessionId: null, updatedAt: at, askedAt: null, icon: null, engineSeries: null, editedOnDisk: false };
      byFolder.set(folder, p);
    }
    return p;
  };
  const best = new Map<string, { asked: number; updated: number }>();
  for (const c of chats) {
    const folder = c.folderPath.trim();
    if (folder === "") continue;
    const updated = ms(c.updatedAt);
    const p = ensure(folder, updated);
    if (p.chatCount === 0 || updated > p.updatedAt) p.updatedAt = Math.max(p.chatCount === 0 ? 0 : p.updatedAt, updated);
    p.chatCount += 1;
    const asked = lastAskedAt[c.id] ?? 0;
    if (asked) p.askedAt = Math.max(p.askedAt ?? 0, asked);
    const b = best.get(folder);
    if (!b || asked > b.asked || (asked === b.asked && updated > b.updated)) {
      best.set(folder, { asked, updated });
      p.openSessionId = `local:${c.id}`;
    }
  }
  for (const r of remembered) {
    const folder = r.folderPath.trim();
    if (folder !== "" && !byFolder.has(folder)) ensure(folder, r.addedAt);
  }
  // A project taken off the list stays off until one of its chats moves on
  // after that. Only the chats' own activity counts here: an edit on disk
  // (the card's) is not the person coming back to it through Zembrook.
  if (hidden.length > 0) {
    const hiddenAt = new Map(hidden.map((h) => [h.folderPath, h.hiddenAt]));
    for (const [folder, p] of byFolder) {
      const at = hiddenAt.get(folder);
      if (at !== undefined && Math.max(p.updatedAt, p.askedAt ?? 0) <= at) byFolder.delete(folder);
    }
  }
  for (const p of byFolder.values()) {
    const card = cards[p.folderPath];
    if (!card) continue;
    if (card.name) p.name = card.name;
    p.icon = card.icon;
    p.engineSeries = card.engineSeries;
    if (card.lastEditedMs !== null) {
      p.editedOnDisk = true;
      p.updatedAt = Math.max(p.updatedAt, card.lastEditedMs);
    }
  }
  return [...byFolder.values()].sort((a, b) => b.updatedAt - a.updatedAt || a.name.localeCompare(b.name));
}

export function continueProject(projects: readonly LauncherProject[], reopenedFolder: string | null): LauncherProject | null {
  if (reopenedFolder) {
    const p = projects.find((x) => x.folderPath === reopenedFolder);
    if (p) return p;
  }
  let best: LauncherProject | null = null;
  for (const p of projects) {
    if (!best) best = p;
    else if ((p.askedAt ?? 0) > (best.askedAt ?? 0) || ((p.askedAt ?? 0) === (best.askedAt ?? 0) && p.updatedAt > best.updatedAt)) best = p;
  }
  return best;
}

export type CardStatus =
  | { kind: "folder-missing" | "unknown"; detail: string }
  | { kind: "checking" | "ready" | "running" | "not-a-game" }
  | { kind: "not-ours"; capability: string | null }
  | { kind: "wont-open"; detail: string };

const MISSING_WORDS = ["not_found", "missing", "no_such", "identity", "moved", "renamed"];

export function deriveProjectCardStatus(check: { failed: string } | FolderCheck | null, running: boolean): CardStatus {
  const s = TEXT.home.status;
  if (check === null) return { kind: "checking" };
  if ("failed" in check) {
    const lower = check.failed.toLowerCase();
    if (MISSING_WORDS.some((w) => lower.includes(w))) return { kind: "folder-missing", detail: s.folderMissingDetail };
    const colon = check.failed.indexOf(":");
    const detail = colon === -1 ? "" : check.failed.slice(colon + 1).trim();
    return { kind: "unknown", detail: detail || s.checkAgainDetail };
  }
  switch (check.cardState) {
    case "ready":
      return { kind: running ? "running" : "ready" };
    case "not-ours":
      return { kind: "not-ours", capability: check.capability };
    case "not-a-game":
      return { kind: "not-a-game" };
    case "wont-open": {
      const titles = check.findings.map((f) => f.title).filter((t) => t !== "");
      return { kind: "wont-open", detail: titles.length ? titles.join(" · ") : s.wontOpenDetail };
    }
    default:
      return { kind: "unknown", detail: s.unreadDetail };
  }
}

export function isPlayable(status: CardStatus): boolean {
  return ["ready", "running", "not-ours", "checking", "unknown"].includes(status.kind);
}

export function isAlarming(status: CardStatus): boolean {
  return status.kind === "wont-open" || status.kind === "folder-missing" || status.kind === "not-a-game";
}

// The home folder a project folder sits in, by the shapes home folders take
// (/home/<user>, /var/home/<user>, /Users/<user>, C:\Users\<user>).
const HOME_SHAPE = /^(?:(?:\/var)?\/home\/[^/]+|\/Users\/[^/]+|[A-Za-z]:\\Users\\[^\\]+)(?=$|[\\/])/;

export function homeFolderOf(folder: string): string | null {
  return HOME_SHAPE.exec(folder)?.[0] ?? null;
}

export function shortFolder(folder: string, home: string | null): string {
  if (!home) return folder;
  const h = home.replace(/[\\/]+$/, "");
  if (folder === h || folder.startsWith(h + "/") || folder.startsWith(h + "\\")) return "~" + folder.slice(h.length);
  return folder;
}

export function statusLine(status: CardStatus, project: LauncherProject, home: string | null): string {
  const s = TEXT.home.status;
  const folder = shortFolder(project.folderPath, home);
  switch (status.kind) {
    case "wont-open":
      return s.wontOpen;
    case "folder-missing":
      return s.folderMissing;
    case "not-a-game":
      return s.notAGame;
    case "not-ours":
      return project.engineSeries ? s.godotSeries(project.engineSeries, folder) : s.godotProject(folder);
    case "checking":
      return s.checking;
    case "unknown":
      return s.unknown;
    case "running":
      return s.running;
    default:
      return project.engineSeries ? s.godotSeries(project.engineSeries, folder) : folder;
  }
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

export function ageWords(at: number, now: number): string {
  const h = TEXT.home;
  const d = now - at;
  if (d < MINUTE) return h.justNow;
  if (d < HOUR) return h.minutesAgo(Math.floor(d / MINUTE));
  if (d < DAY) return h.hoursAgo(Math.floor(d / HOUR));
  if (d < 2 * DAY) return h.yesterday;
  if (d < 30 * DAY) return h.daysAgo(Math.floor(d / DAY));
  return new Date(at).toLocaleDateString("en-US", { month: "short", day: "numeric" });
}

export function ageLine(project: LauncherProject, now: number): string {
  const word = project.chatCount > 0 || project.editedOnDisk ? TEXT.home.edited : TEXT.home.added;
  return `${word} ${ageWords(project.updatedAt, now)}`;
}

// Every word of the filter must appear in the name or the folder.
export function filterProjects(projects: readonly LauncherProject[], filter: string): LauncherProject[] {
  const words = filter.toLowerCase().split(/\s+/).filter((w) => w !== "");
  if (!words.length) return [...projects];
  return projects.filter((p) => {
    const hay = `${p.name} ${p.folderPath}`.toLowerCase();
    return words.every((w) => hay.includes(w));
  });
}

const collator = new Intl.Collator("en", { sensitivity: "base", numeric: true });

export type ProjectSort = "name" | "last-edited";

export function sortProjects(projects: readonly LauncherProject[], sort: ProjectSort): LauncherProject[] {
  const list = [...projects];
  if (sort === "name") list.sort((a, b) => collator.compare(a.name, b.name) || b.updatedAt - a.updatedAt);
  else list.sort((a, b) => b.updatedAt - a.updatedAt || a.name.localeCompare(b.name));
  return list;
}

// The rows Home shows: the continue card's project is never a row unless a
// filter is typed; without a filter at most HOME_LIST_CAP rows, with
// "Show all" only when rows were left out.
export function homeRows(
  projects: readonly LauncherProject[],
  continued: LauncherProject | null,
  filter: string,
  sort: ProjectSort,
  showAll: boolean,
): { rows: LauncherProject[]; hidden: number } {
  const filtering = filter.trim() !== "";
  let list = sortProjects(filterProjects(projects, filter), sort);
  if (!filtering && continued) list = list.filter((p) => p.id !== continued.id);
  if (filtering || showAll || list.length <= HOME_LIST_CAP) return { rows: list, hidden: 0 };
  return { rows: list.slice(0, HOME_LIST_CAP), hidden: list.length - HOME_LIST_CAP };
}
