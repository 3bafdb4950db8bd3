// The chat's page-storage records the shell carries between the window and
// the editor's dock, and the chat screens keep: composer drafts, queued
// sends and parked sends. Malformed entries read as absent.
import { isRecord } from "../ipc/contracts/read";
import { storageGet, storageJson, storageRemove, storageSet, storageWrite, type StorageWrite } from "./pageStorage";

export const DRAFT_KEY = "zembrook.desktop.composer-draft.v1";
export const QUEUE_KEY = "zembrook.desktop.queued-sends.v1";
export const PARKED_KEY = "zembrook.desktop.parked-send.v1";
export const DRAFT_MAX_BYTES = 20000;

const draftKey = (sessionId: string) => `${DRAFT_KEY}:${encodeURIComponent(sessionId)}`;
const parkedKey = (sessionId: string) => `${PARKED_KEY}:${encodeURIComponent(sessionId)}`;

export function readDraft(sessionId: string): string {
  return storageGet(draftKey(sessionId)) ?? "";
}

// An empty draft removes the key. The answer says whether the write took.
export function writeDraft(sessionId: string, text: string): StorageWrite {
  return storageWrite(draftKey(sessionId), text === "" ? null : text);
}

// An empty draft becomes the text; a draft that holds it already stays;
// otherwise the text goes on a new line after the draft.
export function appendToDraft(draft: string, text: string): string {
  if (draft === "") return text;
  if (draft.includes(text)) return draft;
  return `${draft.replace(/\s+$/, "")}\n${text}`;
}

// Drafts changed from outside the composer (a carry packed or unpacked, a
// dock ask's draft): a composer on screen follows them, as its own box
// holds text it has not written yet.
export type DraftChange = { kind: "append"; text: string } | { kind: "clear" };
const draftListeners = new Set<(sessionId: string, change: DraftChange) => void>();

export function onDraftChanged(listener: (sessionId: string, change: DraftChange) => void): () => void {
  draftListeners.add(listener);
  return () => draftListeners.delete(listener);
}

export function appendArrivedDraft(sessionId: string, text: string): void {
  writeDraft(sessionId, appendToDraft(readDraft(sessionId), text));
  for (const l of [...draftListeners]) l(sessionId, { kind: "append", text });
}

export function clearDraftTaken(sessionId: string): void {
  writeDraft(sessionId, "");
  for (const l of [...draftListeners]) l(sessionId, { kind: "clear" });
}

export type QueuedMessage = { id: string; message: { text: string; attachments: unknown[]; assets: unknown[] } };
export type StoredQueue = { messages: QueuedMessage[]; joining?: unknown[] };

export function readQueuedMessage(v: unknown): QueuedMessage | null {
  if (!isRecord(v) || typeof v.id !== "string" || !isRecord(v.message) || typeof v.message.text !== "string") return null;
  return {
    id: v.id,
    message: {
      text: v.message.text,
      attachments: Array.isArray(v.message.attachments) ? v.message.attachments : [],
      assets: Array.isArray(v.message.assets) ? v.message.assets : [],
    },
  };
}

export function readQueues(): Record<string, StoredQueue> {
  const v = storageJson(QUEUE_KEY);
  const out: Record<string, StoredQueue> = {};
  if (!isRecord(v)) return out;
  for (const [session, q] of Object.entries(v)) {
    if (!isRecord(q) || !Array.isArray(q.messages)) continue;
    const messages = q.messages.map(readQueuedMessage).filter((m): m is QueuedMessage => m !== null);
    out[session] = Array.isArray(q.joining) && q.joining.length ? { messages, joining: q.joining } : { messages };
  }
  return out;
}

export function writeQueues(queues: Record<string, StoredQueue>): void {
  const kept = Object.fromEntries(Object.entries(queues).filter(([, q]) => q.messages.length || q.joining?.length));
  if (Object.keys(kept).length === 0) storageRemove(QUEUE_KEY);
  else storageSet(QUEUE_KEY, JSON.stringify(kept));
}

export type ParkedSend = { text: string; attachmentPaths: string[]; assetReferences: unknown[]; busyChatId: string; heartbeatAt: number };

export function readParked(sessionId: string): ParkedSend | null {
  const v = storageJson(parkedKey(sessionId));
  if (!isRecord(v) || typeof v.text !== "string" || typeof v.busyChatId !== "string" || typeof v.heartbeatAt !== "number") return null;
  return {
    text: v.text,
    attachmentPaths: Array.isArray(v.attachmentPaths) ? v.attachmentPaths.filter((p): p is string => typeof p === "string") : [],
    assetReferences: Array.isArray(v.assetReferences) ? v.assetReferences : [],
    busyChatId: v.busyChatId,
    heartbeatAt: v.heartbeatAt,
  };
}

export function writeParked(sessionId: string, parked: ParkedSend | null): void {
  if (parked === null) storageRemove(parkedKey(sessionId));
  else storageSet(parkedKey(sessionId), JSON.stringify(parked));
}
