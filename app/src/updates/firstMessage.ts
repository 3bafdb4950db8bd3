// The install-first-message record: a fresh install offers no update until
// its first message's turn has ended, for at most one day.
import { isRecord } from "../ipc/contracts/read";
import { storageJson, storageSet } from "../shell/pageStorage";

export const FIRST_MESSAGE_KEY = "zembrook.desktop.install-first-message.v1";
export const FIRST_MESSAGE_DAY_MS = 86_400_000;

type Record3 = { armedAt: number; sentAt: number | null; turnEndedAt: number | null };

const time = (v: unknown) => (typeof v === "number" && Number.isFinite(v) && v > 0 ? v : null);

function readRecord(): Record3 | null {
  const v = storageJson(FIRST_MESSAGE_KEY);
  if (!isRecord(v)) return null;
  const armedAt = time(v.armedAt);
  if (armedAt === null) return null;
  return { armedAt, sentAt: time(v.sentAt), turnEndedAt: time(v.turnEndedAt) };
}

export function readFirstMessage(now: number): { sent: boolean; turnEnded: boolean } {
  const r = readRecord();
  if (!r || now - r.armedAt >= FIRST_MESSAGE_DAY_MS) return { sent: true, turnEnded: true };
  return { sent: r.sentAt !== null, turnEnded: r.turnEndedAt !== null };
}

// This page's own writes (other pages hear them as storage events).
const written = new Set<() => void>();

function write(record: Record3): void {
  storageSet(FIRST_MESSAGE_KEY, JSON.stringify(record));
  for (const l of written) l();
}

// Written at most three times: armed (only when no record exists), sent, turn ended.
export function markFirstMessage(step: "armed" | "sent" | "turnEnded", now: number): void {
  const r = readRecord();
  if (step === "armed") {
    if (!r) write({ armedAt: now, sentAt: null, turnEndedAt: null });
    return;
  }
  if (!r) return;
  if (step === "sent" && r.sentAt === null) write({ ...r, sentAt: now });
  if (step === "turnEnded" && r.turnEndedAt === null) write({ ...r, turnEndedAt: now });
}

// Readers read again when the record changes, here or in another page,
// and one second after its day runs out. One timer at a time.
export function watchFirstMessage(onChange: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const arm = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    const r = readRecord();
    const due = r ? r.armedAt + FIRST_MESSAGE_DAY_MS + 1000 - Date.now() : -1;
    if (due > 0) timer = setTimeout(() => {
      timer = null;
      onChange();
    }, due);
  };
  const changed = () => {
    arm();
    onChange();
  };
  const onStorage = (e: StorageEvent) => {
    if (e.key === FIRST_MESSAGE_KEY || e.key === null) changed();
  };
  arm();
  written.add(changed);
  window.addEventListener("storage", onStorage);
  return () => {
    if (timer !== null) clearTimeout(timer);
    written.delete(changed);
    window.removeEventListener("storage", onStorage);
  };
}

export function updatePromptsShow(now: number, cardDownloading: boolean): boolean {
  return cardDownloading || readFirstMessage(now).turnEnded;
}
