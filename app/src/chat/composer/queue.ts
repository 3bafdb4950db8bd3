// Messages typed while a turn runs wait in a queue per chat and go one per
// turn, in order, once the chat is free. Stop pauses a queue; a failed turn
// pauses it too. The queues live in page storage; queues found there at
// start are paused, so nothing goes out unasked after a reload.
import { readQueues, writeQueues, type QueuedMessage } from "../../shell/chatStorage";
import { isAttachment, type Attachment } from "./attachments";
import { isAssetReference, type AssetChip } from "./assets";

export type Paused = null | "stopped" | "failed";
export type Queue = { messages: QueuedMessage[]; paused: Paused };
// What a queued message carries: its text, staged files and picked assets
// (previews are not kept; they are shown again from the program's copy).
export type Outgoing = { text: string; attachments: Attachment[]; assets: AssetChip[] };

const isAssetChip = (v: unknown): v is AssetChip => {
  const c = v as AssetChip | null;
  return typeof c === "object" && c !== null && isAssetReference(c.reference) && typeof c.displayName === "string" && c.displayName !== "";
};

// A stored message's parts; malformed attachments and assets are dropped.
export function outgoing(m: QueuedMessage): Outgoing {
  return {
    text: m.message.text,
    attachments: m.message.attachments.filter(isAttachment),
    assets: m.message.assets.filter(isAssetChip).map((a) => ({ reference: a.reference, displayName: a.displayName, preview: null })),
  };
}

let counter = 0;
export const queuedId = (now: number) => `queued-${now.toString(36)}-${++counter}`;

export class MessageQueues {
  private queues = new Map<string, Queue>();
  private readonly listeners = new Set<() => void>();
  private version = 0;

  constructor() {
    for (const [session, q] of Object.entries(readQueues())) if (q.messages.length) this.queues.set(session, { messages: q.messages.map((m) => ({ id: m.id, message: outgoing(m) })), paused: "stopped" });
  }

  get(sessionId: string): Queue {
    return this.queues.get(sessionId) ?? { messages: [], paused: null };
  }

  stamp(): number {
    return this.version;
  }

  subscribe(l: () => void): () => void {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  }

  private put(sessionId: string, q: Queue): void {
    if (q.messages.length === 0 && q.paused === null) this.queues.delete(sessionId);
    else this.queues.set(sessionId, q);
    writeQueues(Object.fromEntries([...this.queues].map(([k, v]) => [k, { messages: v.messages }])));
    this.version++;
    for (const l of this.listeners) l();
  }

  add(sessionId: string, message: Outgoing, now = Date.now()): void {
    const q = this.get(sessionId);
    const kept = { text: message.text, attachments: message.attachments, assets: message.assets.map((a) => ({ reference: a.reference, displayName: a.displayName, preview: null })) };
    this.put(sessionId, { ...q, messages: [...q.messages, { id: queuedId(now), message: kept }] });
  }

  remove(sessionId: string, id: string): QueuedMessage | null {
    const q = this.get(sessionId);
    const m = q.messages.find((x) => x.id === id) ?? null;
    this.put(sessionId, { ...q, messages: q.messages.filter((x) => x.id !== id), paused: q.messages.length > 1 ? q.paused : null });
    return m;
  }

  move(sessionId: string, id: string, by: -1 | 1): void {
    const q = this.get(sessionId);
    const i = q.messages.findIndex((x) => x.id === id);
    const j = i + by;
    if (i < 0 || j < 0 || j >= q.messages.length) return;
    const messages = [...q.messages];
    [messages[i], messages[j]] = [messages[j], messages[i]];
    this.put(sessionId, { ...q, messages });
  }

  toFront(sessionId: string, id: string): void {
    const q = this.get(sessionId);
    const m = q.messages.find((x) => x.id === id);
    if (m) this.put(sessionId, { ...q, messages: [m, ...q.messages.filter((x) => x !== m)] });
  }

  pause(sessionId: string, why: Exclude<Paused, null>): void {
    const q = this.get(sessionId);
    if (q.messages.length) this.put(sessionId, { ...q, paused: why });
  }

  resume(sessionId: string): void {
    this.put(sessionId, { ...this.get(sessionId), paused: null });
  }

  // Takes the next message to send, or the chosen one.
  take(sessionId: string, id?: string): QueuedMessage | null {
    const q = this.get(sessionId);
    if (q.paused && id === undefined) return null;
    const m = id === undefined ? q.messages[0] : q.messages.find((x) => x.id === id);
    if (!m) return null;
    this.put(sessionId, { messages: q.messages.filter((x) => x !== m), paused: null });
    return m;
  }

  // A message that could not go back to the front, and the queue paused.
  restore(sessionId: string, m: QueuedMessage): void {
    const q = this.get(sessionId);
    this.put(sessionId, { messages: [m, ...q.messages], paused: "failed" });
  }
}
