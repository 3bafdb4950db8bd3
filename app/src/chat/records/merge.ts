// Turn reads carry only the messages after the last user message; these
// merge them into what the page holds, and keep an older read from
// overwriting a newer one.
import type { Message } from "../../ipc/contracts/snapshot";

export type MessagesAfter = { id: string; known: { id: string; revision: number }[] };

// The last user message and every message after it, as a turn read sends
// them; null when the chat holds no user message (a full read then).
export function messagesAfterOf(messages: readonly Message[]): MessagesAfter | null {
  let i = messages.length - 1;
  while (i >= 0 && messages[i].role !== "user") i--;
  if (i < 0) return null;
  return { id: messages[i].id, known: messages.slice(i + 1).map((m) => ({ id: m.id, revision: m.revision })) };
}

const order = (a: Message, b: Message) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

// The union by id; a message replaces the old one only at an equal or
// higher revision; sorted by creation time, then id.
export function mergeMessages(old: readonly Message[], fresh: readonly Message[]): Message[] {
  const byId = new Map(old.map((m) => [m.id, m]));
  let changed = false;
  for (const m of fresh) {
    const was = byId.get(m.id);
    if (was && was.revision > m.revision) continue;
    if (was && was.revision === m.revision && was.content === m.content) continue;
    byId.set(m.id, m);
    changed = true;
  }
  if (!changed) return old as Message[];
  return [...byId.values()].sort(order);
}

// Numbers every read; an answer applies only when it is newer than the
// newest applied one of its kind.
export class ReadOrder {
  private next = 0;
  private appliedList = 0;
  private appliedProject = 0;

  begin(): number {
    return ++this.next;
  }

  // True when the list answer of read `n` may be applied (and marks it).
  takeList(n: number): boolean {
    if (n <= this.appliedList) return false;
    this.appliedList = n;
    return true;
  }

  takeProject(n: number): boolean {
    if (n <= this.appliedProject) return false;
    this.appliedProject = n;
    return true;
  }
}
