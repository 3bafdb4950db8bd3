// The palette and the shortcut sheet are page-wide: one open state each,
// shared by every caller, shown by the one host the shell mounts.
import { useSyncExternalStore } from "react";

type Open = { palette: boolean; sheet: boolean };

let open: Open = { palette: false, sheet: false };
const listeners = new Set<() => void>();

function set(next: Partial<Open>): void {
  open = { ...open, ...next };
  for (const l of listeners) l();
}

export function showCommandPalette(): void {
  set({ palette: true });
}

export function showKeyboardShortcuts(): void {
  set({ sheet: true });
}

export function closeCommandPalette(): void {
  set({ palette: false });
}

export function closeKeyboardShortcuts(): void {
  set({ sheet: false });
}

function subscribe(l: () => void): () => void {
  listeners.add(l);
  return () => listeners.delete(l);
}

export function usePageDialogs(): Open {
  return useSyncExternalStore(subscribe, () => open);
}
