// Playtest news by project folder, from the program's
// "desktop:playtest_activity" event. The listener starts with the first
// screen that wants the news and lives as long as the page, keeping the
// last activity, so Home shows it again after a visit to a chat.
import { useSyncExternalStore } from "react";
import { listen } from "../ipc/core";
import { readPlaytestActivity } from "../ipc/contracts/home";
import { playtestNewsByFolder, type PlaytestNews } from "./continueCard";

export const PLAYTEST_ACTIVITY_EVENT = "desktop:playtest_activity";

let latest: Record<string, PlaytestNews> = {};
let started = false;
const watchers = new Set<(news: Record<string, PlaytestNews>) => void>();

function start(): void {
  if (started) return;
  started = true;
  void listen(PLAYTEST_ACTIVITY_EVENT, (payload) => {
    const links = readPlaytestActivity(payload);
    if (!links) return;
    latest = playtestNewsByFolder(links);
    for (const w of watchers) w(latest);
  }).catch(() => {
    // Without the event there is no news to show.
    started = false;
  });
}

function subscribe(onChange: () => void): () => void {
  start();
  const w = () => onChange();
  watchers.add(w);
  return () => {
    watchers.delete(w);
  };
}

export function usePlaytestNews(): Record<string, PlaytestNews> {
  return useSyncExternalStore(subscribe, () => latest);
}
