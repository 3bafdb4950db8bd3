// Other screens ask for a settings section (the model picker for AI, the
// suggestion cards for Chat); the shell opens the dialog there. Each ask for
// the AI section gets a new key, so the dialog is mounted afresh and its
// AI rows read again.
import { useSyncExternalStore } from "react";
import type { SettingsSection } from "./rules";

export type SettingsRequest = { section: SettingsSection; key: number; asks: number };

let request: SettingsRequest = { section: "general", key: 0, asks: 0 };
const listeners = new Set<() => void>();

export function askForSettings(section: SettingsSection = "general"): void {
  request = { section, key: section === "ai" ? request.key + 1 : request.key, asks: request.asks + 1 };
  for (const l of listeners) l();
}

function subscribe(l: () => void): () => void {
  listeners.add(l);
  return () => listeners.delete(l);
}

// Runs `open` at every ask from now on.
export function onSettingsAsk(open: (r: SettingsRequest) => void): () => void {
  return subscribe(() => open(request));
}

// The dialog's mount key.
export function useSettingsKey(): number {
  return useSyncExternalStore(subscribe, () => request.key);
}

export function currentSettingsRequest(): SettingsRequest {
  return request;
}
