// Messages typed while a turn runs wait in a queue per chat and go one per
// turn, in order, once the chat is free. Stop pauses a queue; a failed turn
// pauses it too. The queues live in page storage; queues found there at
// start are paused, so nothing goes out unasked after a reload.
//
// "Send now" during a turn sends a text-only message into the running turn
// and keeps it as "joining" until the transcript shows the turn took it (a
// finished creator_message step with the call id "turn." + its id). What
// the turn did not take comes back to the front of the queue once the turn
// has been over for JOINING_GRACE_MS, so nothing typed is lost.
import { readQueuedMessage, readQueues, writeQueues, type QueuedMessage, type StoredQueue } from "../../shell/chatStorage";
import { parseActionLine } from "../transcript/threadItems";
import { bareTool } from "../steps/steps";
import { isAttachment, type Attachment } from "./attachments";
import { isAssetReference, type AssetChip } from "./assets";

export type Paused = null | "stopped" | "failed";
export type Joining = QueuedMessage & { route: "turn" };
// `sendNowId`: the message "Send now" marked to go first when the turn
// ends; `inFlight`: a message taken off the queue is being sent, so nothing
// else leaves until that send settles. Both live in this page only.
export type Queue = { messages: QueuedMessage[]; joining: Joining[]; paused: Paused; sendNowId: string | null; inFlight: boolean };
export const JOINING_GRACE_MS = 3000;
export const JOIN_CALL_PREFIX = "turn.";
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

// The joining messages the transcript shows as taken by the turn: a done
// creator_message step without parent whose call id names the message.
export function deliveredJoining(messages: readonly { id: string; content: string }[], joining: readonly { id: string }[]): string[] {
  if (!joining.length) return [];
  const taken = new Set<string>();
  for (const m of messages) {
    const a = parseActionLine(m.content, m.id, 0);
    if (a && a.status === "done" && a.parentCallId === null && bareTool(a.tool) === "creator_message" && a.callId.startsWith(JOIN_CALL_PREFIX)) taken.add(a.callId.slice(JOIN_CALL_PREFIX.length));
  }
  return joining.filter((j) => taken.has(j.id)).map((j) => j.id);
}

const stored = (q: StoredQueue): Queue => ({
  messages: q.messages.map((m) => ({ id: m.id, message: outgoing(m) })),
  joining: (q.joining ?? []).map(readQueuedMessage).filter((m): m is QueuedMessage => m !== null).map((m) => ({ id: m.id, message: outgoing(m), route: "turn" })),
  paused: "stopped",
  sendNowId: null,
  inFlight: false,
});

let counter = 0;
export const queuedId = (now: number) => `queued-${now.toString(36)}-${++counter}`;

export class MessageQueues {
  private queues = new Map<string, Queue>();
  private readonly listeners = new Set<() => void>();
  private version = 0;
  // Chats whose screen is open here: their own screen drains their queue.
  private readonly open = new Map<string, number>();

  constructor() {
    for (const [session, q] of Object.entries(readQueues())) {
      const got = stored(q);
      if (got.messages.length || got.joining.length) this.queues.set(session, got);
    }
  }

  get(sessionId: string): Queue {
    return this.queues.get(sessionId) ?? { messages: [], joining: [], paused: null, sendNowId: null, inFlight: false };
  }

  stamp(): number {
    return this.version;
  }

  subscribe(l: () => void): () => void {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  }

  private put(sessionId: string, q: Queue): void {
    if (q.messages.length === 0 && q.joining.length === 0 && q.paused === null && !q.inFlight) this.queues.delete(sessionId);
    else this.queues.set(sessionId, q);
    writeQueues(Object.fromEntries([...this.queues].map(([k, v]) => [k, v.joining.length ? { messages: v.messages, joining: v.joining } : { messages: v.messages }])));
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
    this.put(sessionId, { ...q, messages: q.messages.filter((x) => x.id !== id), paused: q.messages.length > 1 ? q.paused : null, sendNowId: q.sendNowId === id ? null : q.sendNowId });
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

  // A dragged row dropped at another row's place.
  moveTo(sessionId: string, id: string, index: number): void {
    const q = this.get(sessionId);
    const i = q.messages.findIndex((x) => x.id === id);
    if (i < 0 || index < 0 || index >= q.messages.length || index === i) return;
    const messages = [...q.messages];
    const [m] = messages.splice(i, 1);
    messages.splice(index, 0, m);
    this.put(sessionId, { ...q, messages });
  }

  // "Send now" for a message that cannot go into the running turn: it goes
  // first when the turn ends.
  markSendNow(sessionId: string, id: string): void {
    const q = this.get(sessionId);
    if (q.messages.some((x) => x.id === id)) this.put(sessionId, { ...q, sendNowId: id });
  }

  // While a taken message is being sent, nothing else leaves the queue.
  setInFlight(sessionId: string, inFlight: boolean): void {
    const q = this.get(sessionId);
    if (q.inFlight !== inFlight) this.put(sessionId, { ...q, inFlight });
  }

  pause(sessionId: string, why: Exclude<Paused, null>): void {
    const q = this.get(sessionId);
    if (q.messages.length) this.put(sessionId, { ...q, paused: why });
  }

  resume(sessionId: string): void {
    this.put(sessionId, { ...this.get(sessionId), paused: null });
  }

  // Takes the next message to send (the one marked "Send now" first), or
  // the chosen one. A paused queue gives only a chosen message.
  take(sessionId: string, id?: string): QueuedMessage | null {
    const q = this.get(sessionId);
    if (q.paused && id === undefined) return null;
    const want = id ?? q.sendNowId;
    const m = (want !== null ? q.messages.find((x) => x.id === want) : undefined) ?? (id === undefined ? q.messages[0] : undefined);
    if (!m) return null;
    this.put(sessionId, { ...q, messages: q.messages.filter((x) => x !== m), paused: null, sendNowId: q.sendNowId === m.id ? null : q.sendNowId });
    return m;
  }

  // A message that could not go back to the front, and the queue paused.
  restore(sessionId: string, m: QueuedMessage): void {
    const q = this.get(sessionId);
    this.put(sessionId, { ...q, messages: [m, ...q.messages], paused: "failed" });
  }

  // A queued message (by id) or a new text goes into the running turn and
  // waits as joining; the answer is the joining entry.
  join(sessionId: string, from: { id: string } | { text: string }, now = Date.now()): Joining | null {
    const q = this.get(sessionId);
    const m = "id" in from ? q.messages.find((x) => x.id === from.id) : { id: queuedId(now), message: { text: from.text, attachments: [], assets: [] } };
    if (!m) return null;
    const j: Joining = { id: m.id, message: m.message, route: "turn" };
    this.put(sessionId, { ...q, messages: q.messages.filter((x) => x !== m), joining: [...q.joining, j], sendNowId: q.sendNowId === m.id ? null : q.sendNowId });
    return j;
  }

  // Joining messages the turn took leave the queue for good.
  delivered(sessionId: string, ids: readonly string[]): void {
    const q = this.get(sessionId);
    if (!ids.length || !q.joining.some((j) => ids.includes(j.id))) return;
    this.put(sessionId, { ...q, joining: q.joining.filter((j) => !ids.includes(j.id)) });
  }

  // Joining messages (all, or the ones named) go back to the front of the
  // queue in the order they were sent.
  unjoin(sessionId: string, ids?: readonly string[]): void {
    const q = this.get(sessionId);
    const back = q.joining.filter((j) => !ids || ids.includes(j.id));
    if (!back.length) return;
    this.put(sessionId, { ...q, messages: [...back.map(({ id, message }) => ({ id, message })), ...q.messages], joining: q.joining.filter((j) => !back.includes(j)) });
  }

  // A chat screen holds its queue while it is open; the others are drained
  // by the page (drain.ts). The answer lets go again.
  attach(sessionId: string): () => void {
    this.open.set(sessionId, (this.open.get(sessionId) ?? 0) + 1);
    return () => {
      const n = (this.open.get(sessionId) ?? 1) - 1;
      if (n > 0) this.open.set(sessionId, n);
      else this.open.delete(sessionId);
      this.version++;
      for (const l of this.listeners) l();
    };
  }

  isOpen(sessionId: string): boolean {
    return this.open.has(sessionId);
  }

  // The chats that have a queue, open or not.
  sessions(): string[] {
    return [...this.queues.keys()];
  }

  // A deleted chat's queue goes with it.
  drop(sessionId: string): void {
    if (!this.queues.has(sessionId)) return;
    this.queues.delete(sessionId);
    this.put(sessionId, { messages: [], joining: [], paused: null, sendNowId: null, inFlight: false });
  }
}
