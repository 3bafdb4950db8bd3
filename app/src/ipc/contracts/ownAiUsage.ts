// The usage windows the user's own Claude and ChatGPT accounts report, as
// the snapshot (`ownAiUsage`) and the usage reads answer them. Malformed
// windows are dropped one by one; a record left without any is none.
import { isRecord } from "./read";

export const USAGE_WINDOWS_MAX = 8;

export type UsageWindow = { minutes: number | null; scope: string | null; usedPercent: number; resetsAt: number | null; limiting: boolean };
export type OwnAiUsage = { reportedAtMs: number; status: "allowed" | "warning" | "rejected" | null; windows: UsageWindow[] };
export type UsageProvider = "claude" | "chatgpt";

const positiveWhole = (v: unknown): v is number => typeof v === "number" && Number.isInteger(v) && v > 0;

function readWindow(v: unknown): UsageWindow | null {
  if (!isRecord(v)) return null;
  const used = v.usedPercent;
  if (typeof used !== "number" || !Number.isFinite(used) || used < 0) return null;
  if (v.minutes !== null && v.minutes !== undefined && !positiveWhole(v.minutes)) return null;
  if (v.resetsAt !== null && v.resetsAt !== undefined && !positiveWhole(v.resetsAt)) return null;
  if (v.scope !== null && v.scope !== undefined && typeof v.scope !== "string") return null;
  return { minutes: (v.minutes) ?? null, scope: (v.scope) ?? null, usedPercent: Math.min(used, 1000), resetsAt: (v.resetsAt) ?? null, limiting: v.limiting === true };
}

export function normalizeOwnAiUsage(v: unknown): OwnAiUsage | null {
  if (!isRecord(v) || !Array.isArray(v.windows)) return null;
  const windows = v.windows.map(readWindow).filter((w): w is UsageWindow => w !== null).slice(0, USAGE_WINDOWS_MAX);
  if (!windows.length) return null;
  const status = v.status === "allowed" || v.status === "warning" || v.status === "rejected" ? v.status : null;
  return { reportedAtMs: typeof v.reportedAtMs === "number" && Number.isFinite(v.reportedAtMs) ? v.reportedAtMs : 0, status, windows };
}

// Both providers of a snapshot's `ownAiUsage`.
export function readOwnAiUsage(v: unknown): Record<UsageProvider, OwnAiUsage | null> {
  const r = isRecord(v) ? v : {};
  return { claude: normalizeOwnAiUsage(r.claude), chatgpt: normalizeOwnAiUsage(r.chatgpt) };
}

