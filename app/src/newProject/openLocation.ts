// Where the open picker starts: the folder the user last opened a project
// from (the parent of the picked folder, project.godot or zip), kept in page
// storage. A stored value that is not a plain absolute path reads as absent,
// so the picker then starts where the system's dialog chooses.
import { storageGet, storageSet } from "../shell/pageStorage";
import { parentFolder } from "./intake";

export const OPEN_LOCATION_KEY = "zembrook.desktopLocal.openLocation.v1";
// Longer than any path the system's dialogs hand back.
export const OPEN_LOCATION_MAX_CHARS = 4096;

export function readOpenLocation(v: string | null): string | null {
  if (v === null || v.length === 0 || v.length > OPEN_LOCATION_MAX_CHARS) return null;
  // eslint-disable-next-line no-control-regex
  if (/[\u0000-\u001f\u007f]/.test(v)) return null;
  return v.startsWith("/") || /^[A-Za-z]:[\\/]/.test(v) ? v : null;
}

export function lastOpenLocation(): string | null {
  return readOpenLocation(storageGet(OPEN_LOCATION_KEY));
}

// Remembers the folder a picked path sits in.
export function rememberOpenLocation(picked: string): void {
  const where = readOpenLocation(parentFolder(picked));
  if (where !== null) storageSet(OPEN_LOCATION_KEY, where);
}
