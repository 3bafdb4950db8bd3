// Answers the running turn's watches read: what the Godot editor is busy
// with, what the project's Blender call is doing, and the helper agents'
// file holds, game runs and overwrites the snapshot carries. An answer of
// the wrong kind is refused whole; entries of the wrong shape are skipped.
import { fail, isRecord, isWhole } from "./read";

export type BusyEntry = { what: string; files: number | null; kinds: string | null; lastedMs: number | null };
export type EditorBusy = { chatId: string | null; doing: BusyEntry[] };

// At most this many busy entries are read from one report.
export const BUSY_ENTRIES_MAX = 64;

export function readEditorBusy(v: unknown): EditorBusy {
  if (!isRecord(v) || !Array.isArray(v.doing)) fail("editor_busy_contract_invalid");
  if (v.chatId !== null && v.chatId !== undefined && (typeof v.chatId !== "string" || v.chatId === "")) fail("editor_busy_contract_invalid");
  const doing: BusyEntry[] = [];
  for (const d of v.doing.slice(0, BUSY_ENTRIES_MAX)) {
    if (!isRecord(d) || typeof d.what !== "string" || d.what.trim() === "") continue;
    doing.push({
      what: d.what.trim(),
      files: isWhole(d.files) ? d.files : null,
      kinds: typeof d.kinds === "string" && d.kinds.trim() !== "" ? d.kinds.trim() : null,
      lastedMs: isWhole(d.lastedMs) ? d.lastedMs : null,
    });
  }
  return { chatId: typeof v.chatId === "string" ? v.chatId : null, doing };
}

export type BlenderCallActivity = { startedAtMs: number; elapsedMs: number; asset: string; idleMs: number | null };

// Null when no Blender call runs for the project.
export function readBlenderCallActivity(v: unknown): BlenderCallActivity | null {
  if (v === null) return null;
  if (!isRecord(v) || !isWhole(v.startedAtMs) || !isWhole(v.elapsedMs) || typeof v.asset !== "string") fail("blender_call_activity_contract_invalid");
  if (v.idleMs !== null && v.idleMs !== undefined && !isWhole(v.idleMs)) fail("blender_call_activity_contract_invalid");
  return { startedAtMs: v.startedAtMs, elapsedMs: v.elapsedMs, asset: v.asset, idleMs: isWhole(v.idleMs) ? v.idleMs : null };
}

export type HeldFile = { path: string; heldBy: string };
// One chat's helper-agent marks, by agent call id.
export type AgentMarks = {
  holds: Readonly<Record<string, readonly string[]>>;
  runs: Readonly<Record<string, "playing" | "stopped">>;
  overwrites: Readonly<Record<string, readonly HeldFile[]>>;
};
export const NO_MARKS: AgentMarks = Object.freeze({ holds: {}, runs: {}, overwrites: {} });

function byChat<T>(table: unknown, read: (v: unknown) => T | null): Map<string, Record<string, T>> {
  const out = new Map<string, Record<string, T>>();
  if (!isRecord(table)) return out;
  for (const [chatId, agents] of Object.entries(table)) {
    if (!isRecord(agents)) continue;
    const row: Record<string, T> = {};
    for (const [callId, v] of Object.entries(agents)) {
      const x = callId === "" ? null : read(v);
      if (x !== null) row[callId] = x;
    }
    if (Object.keys(row).length) out.set(chatId, row);
  }
  return out;
}

const paths = (v: unknown) => {
  const l = Array.isArray(v) ? v.filter((p): p is string => typeof p === "string" && p !== "") : [];
  return l.length ? l : null;
};
const run = (v: unknown) => (v === "playing" || v === "stopped" ? v : null);
const held = (v: unknown) => {
  const l = Array.isArray(v) ? v.flatMap((h) => (isRecord(h) && typeof h.path === "string" && h.path !== "" && typeof h.heldBy === "string" && h.heldBy !== "" ? [{ path: h.path, heldBy: h.heldBy }] : [])) : [];
  return l.length ? l : null;
};

// The snapshot's three agent tables as marks per chat id.
export function readAgentMarks(snapshot: Record<string, unknown>): Map<string, AgentMarks> {
  const holds = byChat(snapshot.agentHolds, paths);
  const runs = byChat(snapshot.agentRuns, run);
  const overwrites = byChat(snapshot.agentOverwrites, held);
  const out = new Map<string, AgentMarks>();
  for (const id of new Set([...holds.keys(), ...runs.keys(), ...overwrites.keys()])) out.set(id, { holds: holds.get(id) ?? {}, runs: runs.get(id) ?? {}, overwrites: overwrites.get(id) ?? {} });
  return out;
}
