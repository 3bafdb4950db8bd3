// The own-AI usage meter: the usage windows the user's Claude Code and
// ChatGPT accounts report (in every snapshot, and on request), the most
// used window still in force, and its words.
import { TEXT } from "../../text/text";
import type { OwnAiUsage, UsageProvider, UsageWindow } from "../../ipc/contracts/ownAiUsage";
export { normalizeOwnAiUsage, readOwnAiUsage, type OwnAiUsage, type UsageProvider, type UsageWindow } from "../../ipc/contracts/ownAiUsage";

const U = TEXT.director.usage;
// The meter turns "near" at 75 % used and "close" at 90 %.
export const USAGE_NEAR_PERCENT = 75;
export const USAGE_CLOSE_PERCENT = 90;

// The provider whose usage a chat's model runs on, if any.
export function usageProviderOf(source: string): UsageProvider | null {
  return source === "claude-code" ? "claude" : source === "chatgpt" ? "chatgpt" : null;
}

// Reset times come as seconds since the epoch.
const resetMs = (w: UsageWindow) => (w.resetsAt === null ? null : w.resetsAt * 1000);
export const inForce = (w: UsageWindow, now: number) => {
  const at = resetMs(w);
  return at === null || at > now;
};

export function windowName(w: UsageWindow): string {
  const m = w.minutes;
  const span = m === null ? U.plain : m === 10080 ? U.weekly : m === 1440 ? U.daily : m % 1440 === 0 ? U.days(m / 1440) : m % 60 === 0 ? U.hours(m / 60) : U.minutes(m);
  return w.scope ? `${w.scope} ${span}` : span;
}

export function resetWords(w: UsageWindow, now: number): string | null {
  const at = resetMs(w);
  if (at === null) return null;
  const min = Math.max(1, Math.ceil((at - now) / 60_000));
  if (min < 60) return U.resetsMin(min);
  if (min < 48 * 60) return U.resetsHours(Math.round(min / 60));
  return U.resetsDays(Math.round(min / 1440));
}

export type Meter = { text: string; level: "ok" | "near" | "close"; window: UsageWindow };

// The pill: the most used window in force, as "N% left" with its name.
export function usageMeter(u: OwnAiUsage | null, now: number): Meter | null {
  const live = (u?.windows ?? []).filter((w) => inForce(w, now));
  if (!u || !live.length) return null;
  const top = live.reduce((a, b) => (b.usedPercent > a.usedPercent ? b : a));
  const used = Math.round(top.usedPercent);
  const left = Math.max(0, 100 - used);
  const level = u.status === "rejected" || top.limiting || used >= USAGE_CLOSE_PERCENT ? "close" : used >= USAGE_NEAR_PERCENT ? "near" : "ok";
  return { text: U.left(left, windowName(top)), level, window: top };
}
