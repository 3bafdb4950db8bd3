// A game handed over from the browser: the waiting hand-off id and the
// claim's answer, read field by field.
import { fail, isRecord } from "./read";
import type { FirstOpenLine } from "./firstOpen";
import { FIRST_OPEN_LINES_MAX } from "./firstOpen";

// The id is 43 letters, digits, "-" or "_"; nothing waiting is null.
export function readHandoffLink(v: unknown): string | null {
  if (v === null || v === undefined) return null;
  if (typeof v !== "string" || !/^[A-Za-z0-9_-]{43}$/.test(v)) fail("take_browser_handoff_link_contract_invalid");
  return v;
}

export type BrowserHandoffClaim = { folderPath: string; title: string; lines: FirstOpenLine[] };

// The chat's lines come from the browser unchanged: lines of another shape
// are dropped one by one, at most 50 kept.
export function readBrowserHandoffClaim(v: unknown): BrowserHandoffClaim {
  const code = "claim_browser_handoff_contract_invalid";
  if (!isRecord(v) || typeof v.folderPath !== "string" || v.folderPath.trim() === "" || typeof v.title !== "string" || !Array.isArray(v.lines)) fail(code);
  const lines = v.lines.slice(0, FIRST_OPEN_LINES_MAX).flatMap((l): FirstOpenLine[] =>
    isRecord(l) && (l.speaker === "You" || l.speaker === "Zembrook") && typeof l.text === "string" && l.text.trim() !== "" ? [{ speaker: l.speaker, text: l.text }] : [],
  );
  return { folderPath: v.folderPath, title: v.title.trim(), lines };
}
