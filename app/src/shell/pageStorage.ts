// The page's own storage. Every read and write is guarded: storage that
// throws, or a value that does not read, counts as absent.
export function storageGet(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function storageSet(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // A full or refused storage leaves the choice for this page only.
  }
}

export function storageRemove(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // Nothing to undo.
  }
}

export function storageJson(key: string): unknown {
  const text = storageGet(key);
  if (text === null) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

// A write (or, for null, a removal) that says whether it took: "refused"
// when the storage threw on it (full, or writes blocked), "unavailable"
// when no storage could be opened at all. The error's text comes with it.
export type StorageWrite = { result: "ok" } | { result: "refused" | "unavailable"; detail: string };

const reason = (e: unknown): string => (typeof e === "object" && e !== null && typeof (e as { message?: unknown }).message === "string" ? (e as { message: string }).message : String(e));

export function storageWrite(key: string, value: string | null): StorageWrite {
  let store: Storage;
  try {
    store = window.localStorage;
    if (!store) return { result: "unavailable", detail: "" };
  } catch (e) {
    return { result: "unavailable", detail: reason(e) };
  }
  try {
    if (value === null) store.removeItem(key);
    else store.setItem(key, value);
    return { result: "ok" };
  } catch (e) {
    return { result: "refused", detail: reason(e) };
  }
}
