// Moving the editor's chat between the dock and the window: the carry
// packs what this page holds of the game's chats, and dock asks tell the
// page that hosts the chat what to do. Both are read field by field.
import { isRecord } from "../ipc/contracts/read";
import { appendArrivedDraft, clearDraftTaken, readDraft, readParked, readQueues, writeParked, writeQueues, DRAFT_MAX_BYTES, type ParkedSend, type QueuedMessage } from "./chatStorage";

export type CarriedChat = { draft: string | null; queue: QueuedMessage[]; parked: ParkedSend | null; selection: unknown; running: boolean };
export type Carry = { openSessionId: string | null; chats: Record<string, CarriedChat> };

// Packs the chats that have a draft, queue, parked send or selection; the
// drafts leave this page's storage with the carry.
export function packCarry(openSessionId: string | null, sessionIds: readonly string[], selections: Record<string, unknown>, running: ReadonlySet<string>): Carry {
  const queues = readQueues();
  const chats: Record<string, CarriedChat> = {};
  for (const id of sessionIds) {
    const draft = readDraft(id);
    const queue = queues[id]?.messages ?? [];
    const parked = readParked(id);
    const selection = selections[id] ?? null;
    if (draft === "" && queue.length === 0 && parked === null && selection === null) continue;
    chats[id] = { draft: draft === "" ? null : draft, queue, parked, selection, running: running.has(id) };
    if (draft !== "") clearDraftTaken(id);
  }
  return { openSessionId, chats };
}

export function readCarry(v: unknown): Carry | null {
  if (!isRecord(v) || !isRecord(v.chats)) return null;
  const chats: Record<string, CarriedChat> = {};
  for (const [id, c] of Object.entries(v.chats)) {
    if (!isRecord(c)) continue;
    chats[id] = {
      draft: typeof c.draft === "string" ? c.draft : null,
      queue: Array.isArray(c.queue) ? (c.queue.filter((m) => isRecord(m) && typeof m.id === "string" && isRecord(m.message)) as QueuedMessage[]) : [],
      parked: isRecord(c.parked) && typeof c.parked.text === "string" ? (c.parked as ParkedSend) : null,
      selection: c.selection ?? null,
      running: c.running === true,
    };
  }
  return { openSessionId: typeof v.openSessionId === "string" ? v.openSessionId : null, chats };
}

// Drafts are appended, queues and parked sends adopted; the selections go
// back to the caller for the composer.
export function unpackCarry(carry: Carry): Record<string, unknown> {
  const queues = readQueues();
  const selections: Record<string, unknown> = {};
  for (const [id, c] of Object.entries(carry.chats)) {
    if (c.draft) appendArrivedDraft(id, c.draft);
    if (c.queue.length) queues[id] = { messages: [...(queues[id]?.messages ?? []), ...c.queue] };
    if (c.parked) writeParked(id, c.parked);
    if (c.selection !== null) selections[id] = c.selection;
  }
  writeQueues(queues);
  return selections;
}

export type DockAsk = {
  sessionId: string;
  show: boolean;
  turn: { message: string; attachments: string[]; turnKind: "ask" | null; videoRun: { projectFolder: string; kind: string } | null } | null;
  context: unknown;
  draft: string | null;
  run: { kind: string; folder: string; subject: unknown } | null;
};

const VIDEO_KINDS = ["devlog", "trailer", "short", "ad"];

// One ask, or null when it has another shape.
export function readDockAsk(v: unknown): DockAsk | null {
  if (!isRecord(v) || typeof v.sessionId !== "string" || v.sessionId === "") return null;
  let turn: DockAsk["turn"] = null;
  if (v.turn !== null && v.turn !== undefined) {
    const t = v.turn;
    if (!isRecord(t) || typeof t.message !== "string") return null;
    if (!Array.isArray(t.attachments) || !t.attachments.every((a) => typeof a === "string")) return null;
    if (t.turnKind !== undefined && t.turnKind !== null && t.turnKind !== "ask") return null;
    let videoRun: { projectFolder: string; kind: string } | null = null;
    if (t.videoRun !== undefined && t.videoRun !== null) {
      const r = t.videoRun;
      if (!isRecord(r) || typeof r.projectFolder !== "string" || typeof r.kind !== "string" || !VIDEO_KINDS.includes(r.kind)) return null;
      videoRun = { projectFolder: r.projectFolder, kind: r.kind };
    }
    turn = { message: t.message, attachments: t.attachments, turnKind: t.turnKind === "ask" ? "ask" : null, videoRun };
  }
  let draft: string | null = null;
  if (typeof v.draft === "string") {
    const trimmed = v.draft.trim();
    if (trimmed !== "" && new TextEncoder().encode(trimmed).length <= DRAFT_MAX_BYTES) draft = trimmed;
  }
  let run: DockAsk["run"] = null;
  if (v.run !== undefined && v.run !== null) {
    if (!isRecord(v.run) || typeof v.run.kind !== "string" || typeof v.run.folder !== "string") return null;
    run = { kind: v.run.kind, folder: v.run.folder, subject: v.run.subject ?? null };
  }
  return { sessionId: v.sessionId, show: v.show === true, turn, context: v.context ?? null, draft, run };
}

export function readDockAsks(v: unknown): DockAsk[] {
  return Array.isArray(v) ? v.map(readDockAsk).filter((a): a is DockAsk => a !== null) : [];
}
