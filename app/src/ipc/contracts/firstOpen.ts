// The first-open thread of a new project as the program keeps it: the held
// first message and whether it was sent. Nothing kept reads as null.
import { fail, isRecord } from "./read";

export type FirstOpenThread = { heldPrompt: string; flushed: boolean };

export function readFirstOpenThread(v: unknown): FirstOpenThread | null {
  const code = "first_open_thread_contract_invalid";
  if (v === null || v === undefined) return null;
  if (!isRecord(v) || typeof v.flushed !== "boolean" || !isRecord(v.thread)) fail(code, "read_first_open_thread");
  const held = v.thread.heldPrompt;
  if (held !== null && held !== undefined && typeof held !== "string") fail(code, "read_first_open_thread");
  return { heldPrompt: typeof held === "string" ? held : "", flushed: v.flushed };
}

// The spoken lines of the thread, for the chat's transcript: the answer is
// checked as above; lines of another speaker or without text are dropped
// one by one, at most 50 kept.
export type FirstOpenLine = { speaker: "You" | "Zembrook"; text: string };
export const FIRST_OPEN_LINES_MAX = 50;

export function readFirstOpenLines(v: unknown): FirstOpenLine[] {
  if (readFirstOpenThread(v) === null) return [];
  const lines = (v as { thread: { lines?: unknown } }).thread.lines;
  if (lines === undefined) return [];
  if (!Array.isArray(lines)) fail("first_open_thread_contract_invalid", "read_first_open_thread");
  return (lines as unknown[]).slice(0, FIRST_OPEN_LINES_MAX).flatMap((l): FirstOpenLine[] =>
    isRecord(l) && (l.speaker === "You" || l.speaker === "Zembrook") && typeof l.text === "string" && l.text.trim() !== "" ? [{ speaker: l.speaker, text: l.text }] : [],
  );
}

// The thread's lines never change once written: the answer the first-message
// sender read is kept, and the transcript takes it instead of asking again.
const answers = new Map<string, unknown>();
const ANSWERS_KEPT = 50;
export function rememberFirstOpenAnswer(sessionId: string, answer: unknown): void {
  answers.delete(sessionId);
  answers.set(sessionId, answer);
  if (answers.size > ANSWERS_KEPT) answers.delete(answers.keys().next().value as string);
}
export function rememberedFirstOpenAnswer(sessionId: string): { answer: unknown } | null {
  return answers.has(sessionId) ? { answer: answers.get(sessionId) } : null;
}
