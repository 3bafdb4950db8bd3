// Projects the person took off Home's list. Taking a project off the list
// forgets nothing else: its chats and its folder stay as they are. A project
// comes back on its own when one of its chats moves on after it was taken
// off, or when its folder is opened again through the open flow (which drops
// the entry).
//
// The list lives in page storage as one JSON array, always written whole.
// Storage that throws, or a value that does not read as that array, counts
// as an empty list; an entry that does not read is dropped.
import { useSyncExternalStore } from "react";
import { storageJson, storageSet } from "../shell/pageStorage";
import { isRecord } from "../ipc/contracts/read";

export const HIDDEN_PROJECTS_KEY = "zembrook.desktopLocal.hiddenProjects.v1";
// Oldest entries go first past this many.
export const HIDDEN_PROJECTS_MAX = 200;

export type HiddenProject = { folderPath: string; hiddenAt: number };

const isAbsolute = (p: string) => p.startsWith("/") || /^[A-Za-z]:[\\/]/.test(p) || p.startsWith("\\\\");

function entryOf(v: unknown): HiddenProject | null {
  if (!isRecord(v) || typeof v.folderPath !== "string" || typeof v.hiddenAt !== "number" || !Number.isFinite(v.hiddenAt)) return null;
  const folderPath = v.folderPath.trim();
  return isAbsolute(folderPath) ? { folderPath, hiddenAt: v.hiddenAt } : null;
}

// One entry per folder (the latest), oldest first, at most the cap.
function tidy(entries: readonly HiddenProject[]): HiddenProject[] {
  const byFolder = new Map<string, HiddenProject>();
  for (const e of entries) {
    const was = byFolder.get(e.folderPath);
    if (!was || e.hiddenAt >= was.hiddenAt) byFolder.set(e.folderPath, e);
  }
  return [...byFolder.values()].sort((a, b) => a.hiddenAt - b.hiddenAt).slice(-HIDDEN_PROJECTS_MAX);
}

export function readHiddenProjects(): HiddenProject[] {
  const raw = storageJson(HIDDEN_PROJECTS_KEY);
  if (!Array.isArray(raw)) return [];
  return tidy(raw.map(entryOf).filter((e): e is HiddenProject => e !== null));
}

// The list as last read, shared by every reader until it changes.
let cached: HiddenProject[] | null = null;
const listeners = new Set<() => void>();

function changed(): void {
  cached = null;
  for (const l of listeners) l();
}

function write(entries: readonly HiddenProject[]): void {
  storageSet(HIDDEN_PROJECTS_KEY, JSON.stringify(tidy(entries)));
  changed();
}

// Takes the project of `folderPath` off the list as of `at`.
export function hideProject(folderPath: string, at: number = Date.now()): void {
  const folder = folderPath.trim();
  if (!isAbsolute(folder)) return;
  write([...readHiddenProjects().filter((e) => e.folderPath !== folder), { folderPath: folder, hiddenAt: at }]);
}

// Puts the project of `folderPath` back on the list.
export function unhideProject(folderPath: string): void {
  const folder = folderPath.trim();
  const list = readHiddenProjects();
  if (list.some((e) => e.folderPath === folder)) write(list.filter((e) => e.folderPath !== folder));
}

// The list, re-read when this page or another window changes it.
export function useHiddenProjects(): readonly HiddenProject[] {
  return useSyncExternalStore(
    (l) => {
      const onStorage = (e: StorageEvent) => {
        if (e.key !== null && e.key !== HIDDEN_PROJECTS_KEY) return;
        cached = null;
        l();
      };
      listeners.add(l);
      window.addEventListener("storage", onStorage);
      return () => {
        listeners.delete(l);
        window.removeEventListener("storage", onStorage);
      };
    },
    () => (cached ??= readHiddenProjects()),
  );
}
