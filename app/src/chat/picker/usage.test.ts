// @vitest-environment node
import { expect, test } from "vitest";
import { normalizeOwnAiUsage, readOwnAiUsage, resetWords, usageMeter, usageProviderOf, windowName, type UsageWindow } from "./usage";

const NOW = 1_800_000_000_000;
const w = (over: Partial<UsageWindow>): UsageWindow => ({ minutes: 300, scope: null, usedPercent: 10, resetsAt: NOW / 1000 + 3600, limiting: false, ...over });
const usage = (windows: unknown[], status: unknown = null) => normalizeOwnAiUsage({ reportedAtMs: NOW, status, windows });

test("malformed windows are dropped one by one; none left is no usage", () => {
  const u = usage([w({}), { ...w({}), usedPercent: "5" }, { ...w({}), minutes: 0 }, { ...w({}), resetsAt: -1 }, { ...w({}), scope: 3 }, null]);
  expect(u?.windows).toHaveLength(1);
  expect(usage([{ usedPercent: Number.NaN }])).toBeNull();
  expect(readOwnAiUsage({ claude: "x", chatgpt: { windows: [w({})] } }).claude).toBeNull();
  expect(readOwnAiUsage(undefined)).toEqual({ claude: null, chatgpt: null });
});

test.each<[string, UsageWindow[], unknown, string | null, string]>([
  ["the most used window in force", [w({ usedPercent: 20 }), w({ minutes: 10080, usedPercent: 61.6 })], null, "38% left · weekly limit", "ok"],
  ["a window already reset is not in force", [w({ usedPercent: 20 }), w({ minutes: 10080, usedPercent: 99, resetsAt: NOW / 1000 - 1 })], null, "80% left · 5-hour limit", "ok"],
  ["near from 75 %", [w({ usedPercent: 75 })], null, "25% left · 5-hour limit", "near"],
  ["close from 90 %", [w({ usedPercent: 90 })], null, "10% left · 5-hour limit", "close"],
  ["over the limit reads 0 % left", [w({ usedPercent: 130, limiting: true })], null, "0% left · 5-hour limit", "close"],
  ["rejected is close", [w({ usedPercent: 5 })], "rejected", "95% left · 5-hour limit", "close"],
  ["a scoped window names its model", [w({ scope: "Opus", minutes: 10080, usedPercent: 40 })], null, "60% left · Opus weekly limit", "ok"],
  ["no window in force, no meter", [w({ resetsAt: NOW / 1000 - 60 })], null, null, ""],
])("meter: %s", (_, windows, status, text, level) => {
  const m = usageMeter(usage(windows, status), NOW);
  expect(m?.text ?? null).toBe(text);
  if (m) expect(m.level).toBe(level);
});

test.each<[number | null, string]>([
  [300, "5-hour limit"],
  [10080, "weekly limit"],
  [1440, "daily limit"],
  [4320, "3-day limit"],
  [45, "45-minute limit"],
  [null, "usage limit"],
])("a window of %s minutes is a %s", (minutes, name) => {
  expect(windowName(w({ minutes }))).toBe(name);
});

test.each<[number | null, string | null]>([
  [30, "Resets in 1 min"],
  [45 * 60, "Resets in 45 min"],
  [5 * 3600, "Resets in 5 hours"],
  [3 * 86400, "Resets in 3 days"],
  [null, null],
])("reset %s s ahead reads %s", (ahead, words) => {
  expect(resetWords(w({ resetsAt: ahead === null ? null : NOW / 1000 + ahead }), NOW)).toBe(words);
});

test("only Claude Code and ChatGPT chats have a meter", () => {
  expect(["claude-code", "chatgpt", "openai", "hosted", "local"].map(usageProviderOf)).toEqual(["claude", "chatgpt", null, null, null]);
});
