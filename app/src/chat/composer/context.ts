// Context chips: what the editor's Debugger lists and what the last run
// printed, read from the program and added as blocks under the message.
import { TEXT } from "../../text/text";
import { fail, isRecord, isWhole } from "../../ipc/contracts/read";
import type { LocalSync } from "../../ipc/localSync";
import { utf8Bytes } from "./limits";

// A block stays well inside the 20000 bytes a message may hold: the
// Output keeps its last 8000 bytes (from a line start), a Debugger entry
// its first 400 characters.
export const OUTPUT_BLOCK_MAX_BYTES = 8000;
export const DEBUGGER_ENTRY_MAX_CHARS = 400;

const X = TEXT.director.contextChips;

export type DebuggerEntry = { file: string; line: number; message: string; severity: "error" | "warning"; time: string };
export type DebuggerErrors = { errors: DebuggerEntry[]; count: number; errorCount: number; warningCount: number };
export type LastRunOutput = { text: string; truncated: boolean; running: boolean; exitCode: number | null; reason: string | null };
export type ContextChip = { kind: "debugger" | "output"; label: string; block: string };

export function readDebuggerErrors(v: unknown): DebuggerErrors {
  const bad = (): never => fail("editor_debugger_errors_contract_invalid", "editor_debugger_errors");
  if (!isRecord(v) || !Array.isArray(v.errors) || !isWhole(v.count) || !isWhole(v.errorCount) || !isWhole(v.warningCount)) return bad();
  const errors = v.errors.map((e): DebuggerEntry => {
    if (!isRecord(e) || typeof e.file !== "string" || !isWhole(e.line) || typeof e.message !== "string" || (e.severity !== "error" && e.severity !== "warning") || typeof e.time !== "string") return bad();
    return { file: e.file, line: e.line, message: e.message, severity: e.severity, time: e.time };
  });
  return { errors, count: Math.max(v.count, errors.length), errorCount: v.errorCount, warningCount: v.warningCount };
}

export function readLastRunOutput(v: unknown): LastRunOutput {
  if (!isRecord(v) || typeof v.text !== "string" || typeof v.truncated !== "boolean") fail("editor_last_run_output_contract_invalid", "editor_last_run_output");
  const code = typeof v.exitCode === "number" && Number.isInteger(v.exitCode) ? v.exitCode : null;
  const reason = typeof v.reason === "string" && v.reason !== "" ? v.reason : null;
  return { text: v.text, truncated: v.truncated, running: v.running === true, exitCode: code, reason };
}

const fence = (text: string) => {
  const longest = Math.max(2, ...[...text.matchAll(/`+/g)].map((m) => m[0].length));
  const f = "`".repeat(longest + 1);
  return `${f}\n${text.replace(/\n+$/, "")}\n${f}`;
};

const entryLine = (e: DebuggerEntry) => `${e.severity === "warning" ? X.warning : X.error}: ${e.message.slice(0, DEBUGGER_ENTRY_MAX_CHARS)}${e.file ? ` (${e.file.slice(0, DEBUGGER_ENTRY_MAX_CHARS)}${e.line ? `:${e.line}` : ""})` : ""}`;

// The end of a text within `max` UTF-8 bytes, starting at a line start
// when one is inside it.
export function tailWithin(text: string, max: number): { text: string; cut: boolean } {
  if (utf8Bytes(text) <= max) return { text, cut: false };
  let tail = text.slice(-max);
  while (utf8Bytes(tail) > max) tail = tail.slice(1);
  const nl = tail.indexOf("\n");
  return { text: nl >= 0 && nl < tail.length - 1 ? tail.slice(nl + 1) : tail, cut: true };
}

// The Debugger's block: one entry, or N with the latest M when cut.
export function debuggerBlock(d: DebuggerErrors): string {
  const shown = d.errors.length;
  const head = d.count === 1 && shown === 1 ? X.debuggerOne : X.debuggerMany(d.count, shown < d.count ? shown : null);
  const fix = d.errorCount > 0 || d.errors.some((e) => e.severity === "error");
  return `${head}\n${fence(d.errors.map(entryLine).join("\n"))}\n${fix ? X.findCause : X.readThis}`;
}

export function outputBlock(o: LastRunOutput): string {
  const state = o.running ? X.stillRunning : o.exitCode !== null ? X.exit(o.exitCode, o.reason ? o.reason.replace(/_/g, " ") : null) : "";
  const failed = !o.running && o.exitCode !== null && o.exitCode !== 0;
  const tail = tailWithin(o.text, OUTPUT_BLOCK_MAX_BYTES);
  return `${o.truncated || tail.cut ? X.outputEnd : X.output}${state}:\n${fence(tail.text)}\n${failed ? X.findCause : X.readThis}`;
}

// The message with its chips' blocks under it.
export function withContext(message: string, chips: readonly ContextChip[]): string {
  if (!chips.length) return message;
  return [message.replace(/\s+$/, ""), ...chips.map((c) => c.block)].filter((s) => s !== "").join("\n\n");
}

// A chip from the Debugger or the last run, or the sentence that says
// there is nothing to add.
export async function readContextChip(sync: LocalSync, chatId: string, kind: ContextChip["kind"]): Promise<ContextChip | string> {
  if (kind === "debugger") {
    const d = readDebuggerErrors(await sync.invoke("editor_debugger_errors", { chatId }));
    if (!d.errors.length) return X.debuggerEmpty;
    return { kind, label: X.debuggerChip(d.count), block: debuggerBlock(d) };
  }
  const o = readLastRunOutput(await sync.invoke("editor_last_run_output", { chatId }));
  if (o.text.trim() === "") return X.outputEmpty;
  return { kind, label: X.outputChip, block: outputBlock(o) };
}
