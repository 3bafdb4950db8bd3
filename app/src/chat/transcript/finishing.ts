// Rules of a finished reply and of the thread around it: the turn footer's
// duration and model name, which stored message a retry stands for, the
// first-open lines of a new project merged with the stored messages, when a
// new chat follows its latest item, and how a growing reply catches up.
import type { Message, TurnFacts } from "../../ipc/contracts/snapshot";
import type { FirstOpenLine } from "../../ipc/contracts/firstOpen";
import { allRows, type PickerWorld } from "../picker/models";
import type { ThreadItem } from "./threadItems";
import { TEXT } from "../../text/text";

const W = TEXT.threadCards.footer;

// "N s" under a minute, "N min M s" under an hour, else "N h M min".
export function turnDuration(ms: number): string {
  const s = Math.max(0, Math.round(ms / 1000));
  if (s < 60) return W.seconds(s);
  if (s < 3600) return W.minutes(Math.floor(s / 60), s % 60);
  return W.hours(Math.floor(s / 3600), Math.floor((s % 3600) / 60));
}

// The model a turn ran on by the name the model menu gives it; the stored
// name when the menu does not know it.
export function ranOnName(ranOn: string, world: PickerWorld | null): string {
  if (!world) return ranOn;
  const row = allRows(world).find((r) => r.modelId === ranOn || r.key === ranOn);
  return row?.label ?? ranOn;
}

// The footer line: the model and the duration, joined by " · "; null when
// the turn's times do not read.
export function turnFooter(turn: TurnFacts, world: PickerWorld | null): string | null {
  const start = Date.parse(turn.startedAt);
  const end = Date.parse(turn.settledAt);
  const took = Number.isFinite(start) && Number.isFinite(end) && end >= start ? turnDuration(end - start) : null;
  const parts = [turn.ranOn ? ranOnName(turn.ranOn, world) : null, took].filter((x): x is string => x !== null);
  return parts.length ? parts.join(" · ") : null;
}

export const RETRY_MATCH_MS = 5000;

// The stored user message a retry resends: the one with the send's id, else
// the first with the same text created no earlier than 5 s before the send.
export function threadRetryTarget(messages: readonly Message[], send: { id?: string | null; text: string; at: number | null }): Message | null {
  const users = messages.filter((m) => m.role === "user");
  if (send.id) {
    const same = users.find((m) => m.id === send.id);
    if (same) return same;
  }
  if (send.at === null) return null;
  const from = send.at - RETRY_MATCH_MS;
  return users.find((m) => m.content === send.text && m.createdAtMs >= from) ?? null;
}

// ---- first-open lines --------------------------------------------------------

// Where the first-open lines go among the stored messages: before them all,
// or right after the stored user message that equals a "You" line.
export function firstOpenPlace(lines: readonly FirstOpenLine[], messages: readonly Message[]): number {
  const said = new Set(lines.filter((l) => l.speaker === "You").map((l) => l.text.trim()));
  if (said.size === 0) return 0;
  const at = messages.findIndex((m) => m.role === "user" && said.has(m.content.trim()));
  return at < 0 ? 0 : at + 1;
}

// The lines shown in place of the stored ones: a "You" line already stored
// as a message is not shown twice.
export function firstOpenShown(lines: readonly FirstOpenLine[], messages: readonly Message[]): FirstOpenLine[] {
  const place = firstOpenPlace(lines, messages);
  if (place === 0) return [...lines];
  const stored = messages[place - 1].content.trim();
  return lines.filter((l) => !(l.speaker === "You" && l.text.trim() === stored));
}

// A new chat follows its latest item only while what it shows is the
// first-open lines and no reply of the agent yet.
export function shouldFollowLatestOnThreadChange(o: { firstOpenShown: boolean; agentReplies: number }): boolean {
  return o.firstOpenShown && o.agentReplies === 0;
}

// ---- streaming catch-up --------------------------------------------------------

export const CATCH_UP_MS = 250;
export const CATCH_UP_FRAME_MS = 33;

// The text shown at `elapsed` ms into catching up from `from` to `to`:
// the share of the added text, cut back to a word boundary, all of it at
// the end. Text that does not extend what was shown is taken at once.
export function catchUpText(from: string, to: string, elapsed: number): string {
  if (!to.startsWith(from) || elapsed >= CATCH_UP_MS) return to;
  const added = to.length - from.length;
  const want = from.length + Math.floor((added * Math.max(0, elapsed)) / CATCH_UP_MS);
  if (want >= to.length) return to;
  let cut = want;
  while (cut > from.length && !/\s/.test(to[cut])) cut--;
  return to.slice(0, cut);
}

// ---- first-open items ----------------------------------------------------------

export const FIRST_OPEN_KEY_PREFIX = "first-open:";

// The items with the first-open lines put in their place: before the
// stored messages, or right after the stored user message a "You" line
// equals (that line is then not shown twice). Nothing when the place is not
// among the items shown.
export function mergeFirstOpen(items: readonly ThreadItem[], lines: readonly FirstOpenLine[], messages: readonly Message[]): ThreadItem[] {
  if (lines.length === 0) return [...items];
  const place = firstOpenPlace(lines, messages);
  const made: ThreadItem[] = firstOpenShown(lines, messages).map((l, i) =>
    l.speaker === "You"
      ? { kind: "user", key: `${FIRST_OPEN_KEY_PREFIX}${i}`, text: l.text, localAttachments: [], localAssetReferences: [], at: 0, optimistic: false }
      : { kind: "agent", key: `${FIRST_OPEN_KEY_PREFIX}${i}`, text: l.text, note: null, tip: null, turn: null, at: 0 },
  );
  if (place === 0) {
    // Before every stored message: only when the thread starts at the first one.
    const firstKey = messages.find((m) => m.role !== "system")?.id;
    const firstShown = firstKey === undefined || items.some((it) => it.key === firstKey || ((it.kind === "turn-steps" || it.kind === "subagent") && it.steps.some((s) => s.key === firstKey)));
    if (!firstShown) return [...items];
    // A day divider of the first message stays above everything.
    const lead = items[0]?.kind === "day" ? 1 : 0;
    return [...items.slice(0, lead), ...made, ...items.slice(lead)];
  }
  const after = messages[place - 1].id;
  const at = items.findIndex((it) => it.key === after);
  if (at < 0) return [...items];
  return [...items.slice(0, at + 1), ...made, ...items.slice(at + 1)];
}

export const isFirstOpenItem = (it: ThreadItem) => it.key.startsWith(FIRST_OPEN_KEY_PREFIX);

// The last failed step of the newest turn (after the last user message),
// for the failure card's "Fix with Zembrook".
export function lastFailedStep(items: readonly ThreadItem[]): { tool: string; output: string | null } | null {
  for (let i = items.length - 1; i >= 0; i--) {
    const it = items[i];
    if (it.kind === "user") return null;
    const steps = it.kind === "action" ? [it] : it.kind === "turn-steps" ? it.steps : [];
    for (let j = steps.length - 1; j >= 0; j--) if (steps[j].status === "failed") return { tool: steps[j].tool, output: steps[j].output };
  }
  return null;
}
