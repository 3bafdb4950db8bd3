// The working line's rules: the Godot editor's busy line, the stall watch
// of a quiet step (and of Blender), and the model's thinking summary.
import { TEXT } from "../../text/text";
import { bareTool } from "../steps/steps";
import { parseActionLine } from "./threadItems";
import type { BusyEntry } from "../../ipc/contracts/liveTurn";
import type { Message } from "../../ipc/contracts/snapshot";

const W = TEXT.liveTurn.working;

// Blender idle this long turns the working line into the idle line.
export const STEP_IDLE_SAID_MS = 60_000;
// Idle (or, for other steps, no news) this long shows the stall card.
export const STEP_STALL_CARD_MS = 180_000;
// "Wait" puts the card away this long.
export const STEP_STALL_SNOOZE_MS = 300_000;
// How often a Blender step's activity is asked.
export const BLENDER_POLL_MS = 5_000;
// The editor busy this long offers "Open editor".
export const OFFER_OPEN_EDITOR_AFTER_MS = 60_000;

export const BLENDER_TOOLS = new Set(["zembrook_blender_run", "zembrook_blender_look", "zembrook_blender_land"]);
export const isBlenderStep = (tool: string) => BLENDER_TOOLS.has(bareTool(tool));

export function elapsedClock(ms: number): string {
  return TEXT.director.working.elapsed(ms);
}

// The entry the line names: the import when there is one, else the first.
export function busyEntry(doing: readonly BusyEntry[]): BusyEntry | null {
  return doing.find((d) => d.what === "import") ?? doing[0] ?? null;
}

// "png:3 wav:2" as ["png 3", "wav 2"]; malformed pairs are skipped.
function kindPairs(kinds: string | null): string[] {
  if (!kinds) return [];
  return kinds.split(/\s+/).flatMap((p) => {
    const m = /^([^:\s]+):(\d+)$/.exec(p);
    return m ? [`${m[1]} ${Number(m[2])}`] : [];
  });
}

export function busyWhat(e: BusyEntry): string {
  if (e.what === "import") {
    const pairs = kindPairs(e.kinds);
    return W.importing(e.files) + (pairs.length ? W.kinds(pairs) : "");
  }
  return W.busyWords[e.what] ?? e.what.replace(/_/g, " ");
}

export function busyLine(e: BusyEntry, busyMs: number): string {
  return W.busy(busyWhat(e), elapsedClock(busyMs));
}

// When the editor's work began: the earliest start the report gives (now
// less `lastedMs`), else when it was first seen busy.
export function busySince(doing: readonly BusyEntry[], receivedAt: number, seenSince: number | null): number {
  let since: number | null = null;
  for (const d of doing) if (d.lastedMs !== null) since = Math.min(since ?? Infinity, receivedAt - d.lastedMs);
  return since ?? seenSince ?? receivedAt;
}

export type StallView = { idleMinutes: number | null; card: "blender" | "step" | null; minutes: number };

// What the watch shows. `quietMs`: for Blender the idle time it reports
// (null when unknown), for other steps the time since the step last changed.
export function stallView(o: { blender: boolean; quietMs: number | null; now: number; snoozedUntil: number }): StallView {
  const q = o.quietMs ?? 0;
  const minutes = Math.max(1, Math.floor(q / 60_000));
  const snoozed = o.now < o.snoozedUntil;
  const card = q >= STEP_STALL_CARD_MS && !snoozed ? (o.blender ? "blender" : "step") : null;
  const idleMinutes = o.blender && q >= STEP_IDLE_SAID_MS ? Math.floor(q / 60_000) : null;
  return { idleMinutes, card, minutes };
}

// The running reasoning summary of the turn (the last running
// "engine_reasoning" line after the last user message), markdown marks
// removed; null when there is none.
export function liveReasoning(messages: readonly Message[]): string | null {
  for (let i = messages.length - 1; i >= 0; i--) {
    const m = messages[i];
    if (m.role === "user") return null;
    if (m.role !== "assistant" || !m.content.includes("engine_reasoning")) continue;
    const a = parseActionLine(m.content, m.id, m.createdAtMs);
    if (a?.tool === "engine_reasoning") return a.status === "running" && a.detail ? plainMarkdown(a.detail) : null;
  }
  return null;
}

// While the request of the running turn is being retried (its newest step
// line, reasoning aside, is a running "engine_retry"), the line to show:
// the step's detail, else the plain words; null otherwise.
export function liveRetry(messages: readonly Message[]): string | null {
  for (let i = messages.length - 1; i >= 0; i--) {
    const m = messages[i];
    if (m.role === "user") return null;
    if (m.role !== "assistant") continue;
    const a = parseActionLine(m.content, m.id, m.createdAtMs);
    if (!a || a.tool === "engine_reasoning") continue;
    return a.tool === "engine_retry" && a.status === "running" ? (a.detail?.trim() || TEXT.director.transcript.retryingRequest) : null;
  }
  return null;
}

export function plainMarkdown(text: string): string {
  return text
    .replace(/```[^\n]*\n?/g, "")
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/^\s{0,3}#{1,6}\s+/gm, "")
    .replace(/^\s{0,3}>\s?/gm, "")
    .replace(/(\*\*|__)(.+?)\1/g, "$2")
    .replace(/(^|[^\w*])[*_]([^*_\n]+)[*_](?=[^\w*]|$)/g, "$1$2")
    .replace(/`([^`]*)`/g, "$1")
    .replace(/~~(.+?)~~/g, "$1")
    .trim();
}
