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
