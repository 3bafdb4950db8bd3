// Context chips: what the editor's Debugger lists, what the last run
// printed and logged as errors, and what is selected in the editor (a
// Scene-dock node or Script-editor lines), added as blocks under the
// message. Captures of the game and the editor are staged as pictures
// (captures.ts).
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
export type RunErrors = { errors: string[]; count: number; gameErrors: string[] };
// What the editor says is selected: a node of the open scene, or a range
// of lines of a script (other selections are not chat context).
export type EditorSelection = { kind: "node"; name: string; path: string; type: string; scene: string } | { kind: "script"; path: string; fromLine: number; toLine: number; text: string };
export type ContextChip = { kind: "debugger" | "output" | "runErrors" | "selection"; label: string; block: string };
// At most this many errors go into a block, and this much of a selection.
export const RUN_ERRORS_SHOWN = 20;
export const RUN_ERROR_MAX_CHARS = 400;
export const SELECTION_MAX_BYTES = 8000;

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

export function readRunErrors(v: unknown): RunErrors {
  const bad = (): never => fail("play_run_errors_contract_invalid", "play_run_errors");
  if (!isRecord(v) || v.schemaVersion !== "zembrook.playRunErrors.v1" || !Array.isArray(v.errors)) return bad();
  const texts = (list: unknown) => (Array.isArray(list) ? list.filter((e): e is string => typeof e === "string" && e.trim() !== "") : []);
  const errors = texts(v.errors);
  return { errors, count: isWhole(v.count) ? Math.max(v.count, errors.length) : errors.length, gameErrors: texts(v.gameErrors) };
}

const line = (v: unknown) => (typeof v === "string" && v.trim() !== "" && !/[\n\r]/.test(v) ? v : null);

// The editor's selection as its page message carries it; anything else is
// no selection.
export function readEditorSelection(v: unknown): EditorSelection | null {
  if (!isRecord(v)) return null;
  if (v.kind === "node") {
    const [name, path, type, scene] = [line(v.name), line(v.path), line(v.type), line(v.scene)];
    return name && path && type && scene ? { kind: "node", name, path, type, scene } : null;
  }
  if (v.kind === "script") {
    const path = line(v.path);
    if (!path || !isWhole(v.fromLine) || !isWhole(v.toLine) || v.fromLine < 1 || v.toLine < v.fromLine || typeof v.text !== "string" || v.text.trim() === "") return null;
    return { kind: "script", path, fromLine: v.fromLine, toLine: v.toLine, text: v.text };
  }
  return null;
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

// The run's errors: one, or N with the first M when only M are given.
export function runErrorsBlock(r: RunErrors): string {
  const shown = r.errors.slice(0, RUN_ERRORS_SHOWN);
  const head = r.count === 1 && shown.length === 1 ? X.runErrorsOne : X.runErrorsMany(r.count, shown.length < r.count ? shown.length : null);
  return `${head}\n${fence(shown.map((e) => e.replace(/\s*[\r\n]+\s*/g, " ").slice(0, RUN_ERROR_MAX_CHARS)).join("\n"))}\n${X.findCause}`;
}

// The start of a text within `max` UTF-8 bytes.
function headWithin(text: string, max: number): string {
  const bytes = new TextEncoder().encode(text);
  if (bytes.length <= max) return text;
  // Back to the start of the character the cut falls in.
  let cut = max;
  while (cut > 0 && (bytes[cut] & 0xc0) === 0x80) cut--;
  return new TextDecoder().decode(bytes.subarray(0, cut));
}

export function selectionChip(s: EditorSelection): ContextChip {
  if (s.kind === "node") return { kind: "selection", label: X.nodeChip(s.name), block: X.nodeBlock(s.name, s.type, s.path, s.scene) };
  const file = s.path.split("/").pop() ?? s.path;
  return { kind: "selection", label: X.linesChip(file, s.fromLine, s.toLine), block: `${X.linesBlock(s.path, s.fromLine, s.toLine)}\n${fence(headWithin(s.text, SELECTION_MAX_BYTES))}` };
}

// The message with its chips' blocks under it.
export function withContext(message: string, chips: readonly ContextChip[]): string {
  if (!chips.length) return message;
  return [message.replace(/\s+$/, ""), ...chips.map((c) => c.block)].filter((s) => s !== "").join("\n\n");
}

// A chip from the Debugger or the last run, or the sentence that says
// there is nothing to add.
export async function readContextChip(sync: LocalSync, chatId: string, kind: Exclude<ContextChip["kind"], "selection">): Promise<ContextChip | string> {
  if (kind === "debugger") {
    const d = readDebuggerErrors(await sync.invoke("editor_debugger_errors", { chatId }));
    if (!d.errors.length) return X.debuggerEmpty;
    return { kind, label: X.debuggerChip(d.count), block: debuggerBlock(d) };
  }
  if (kind === "runErrors") {
    const r = readRunErrors(await sync.invoke("play_run_errors", { chatId }));
    if (!r.errors.length) return X.runErrorsEmpty;
    return { kind, label: X.runErrorsChip(r.count), block: runErrorsBlock(r) };
  }
  const o = readLastRunOutput(await sync.invoke("editor_last_run_output", { chatId }));
  if (o.text.trim() === "") return X.outputEmpty;
  return { kind, label: X.outputChip, block: outputBlock(o) };
}
