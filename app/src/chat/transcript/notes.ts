// The two choices behind the cards under a reply (game dev notes, default
// off; building tips, default on) and the cards the person folded. A choice
// is kept in page storage only when it differs from its default and is
// shared with the program's other pages, which read it again on focus.
import { useEffect, useState } from "react";
import { BUILD_TIPS_KEY, GAME_DEV_NOTES_KEY } from "../../controller/turns";
import type { LocalSync } from "../../ipc/localSync";
import { storageGet, storageJson, storageRemove, storageSet } from "../../shell/pageStorage";

export const NOTES_FOLDED_KEY = "zembrook.desktop.game-dev-notes.folded.v1";
export const FOLDED_KEPT = 400;

export type CardChoice = "gameDevNotes" | "buildTips";
const CHOICES: Record<CardChoice, { key: string; fallback: boolean }> = {
  gameDevNotes: { key: GAME_DEV_NOTES_KEY, fallback: false },
  buildTips: { key: BUILD_TIPS_KEY, fallback: true },
};

export function readCardChoice(name: CardChoice): boolean {
  const { key, fallback } = CHOICES[name];
  const v = storageGet(key);
  return v === "on" ? true : v === "off" ? false : fallback;
}

// Other pages of the program are told through the host; a failure there
// leaves this page's own choice standing.
export function writeCardChoice(sync: Pick<LocalSync, "invoke"> | null, name: CardChoice, on: boolean): void {
  const { key, fallback } = CHOICES[name];
  if (on === fallback) storageRemove(key);
  else storageSet(key, on ? "on" : "off");
  void sync?.invoke("set_ui_choice", on === fallback ? { name } : { name, value: on ? "on" : "off" }).catch(() => {});
}

// Both choices, read again when the window gets focus (another page may
// have changed them) and after this page writes one.
const CHANGED_EVENT = "zembrook:card-choices";
export function useCardChoices(): { gameDevNotes: boolean; buildTips: boolean } {
  const read = () => ({ gameDevNotes: readCardChoice("gameDevNotes"), buildTips: readCardChoice("buildTips") });
  const [v, setV] = useState(read);
  useEffect(() => {
    const again = () => setV((old) => {
      const next = read();
      return next.gameDevNotes === old.gameDevNotes && next.buildTips === old.buildTips ? old : next;
    });
    window.addEventListener("focus", again);
    window.addEventListener(CHANGED_EVENT, again);
    return () => {
      window.removeEventListener("focus", again);
      window.removeEventListener(CHANGED_EVENT, again);
    };
  }, []);
  return v;
}
export function setCardChoice(sync: Pick<LocalSync, "invoke"> | null, name: CardChoice, on: boolean): void {
  writeCardChoice(sync, name, on);
  window.dispatchEvent(new Event(CHANGED_EVENT));
}

// Folded cards by message key (tips as "tip:" + key), the newest last.
export function foldedCards(): string[] {
  const v = storageJson(NOTES_FOLDED_KEY);
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string").slice(-FOLDED_KEPT) : [];
}
export function setFolded(key: string, folded: boolean): string[] {
  const rest = foldedCards().filter((k) => k !== key);
  const next = (folded ? [...rest, key] : rest).slice(-FOLDED_KEPT);
  storageSet(NOTES_FOLDED_KEY, JSON.stringify(next));
  return next;
}
export const tipKey = (messageKey: string) => `tip:${messageKey}`;

// The link's host as the chip names it: without a leading "www.".
export function docsHost(url: string): string | null {
  try {
    const u = new URL(url);
    return u.protocol === "https:" && u.hostname ? u.hostname.replace(/^www\./, "") : null;
  } catch {
    return null;
  }
}
