// @vitest-environment node
import { expect, test } from "vitest";
import { debuggerBlock, outputBlock, readDebuggerErrors, readLastRunOutput, tailWithin, withContext, OUTPUT_BLOCK_MAX_BYTES, type DebuggerEntry } from "./context";
import { utf8Bytes } from "./limits";

const entry = (message: string, severity: "error" | "warning" = "error"): DebuggerEntry => ({ file: "res://player.gd", line: 12, message, severity, time: "0:00:01" });
const FIX = "Find the cause in the game's scripts and scenes, fix it, and tell me what you changed.";
const READ = "Read this and tell me what it shows.";

test.each<[string, DebuggerEntry[], number, string, string]>([
  ["one entry", [entry("Null instance")], 1, "The editor's Debugger shows this:", FIX],
  ["all given", [entry("a"), entry("b", "warning")], 2, "The editor's Debugger shows 2 errors and warnings:", FIX],
  ["the latest of more", [entry("a"), entry("b")], 31, "The editor's Debugger shows 31 errors and warnings; the latest 2:", FIX],
  ["warnings only", [entry("w", "warning")], 1, "The editor's Debugger shows this:", READ],
])("Debugger block: %s", (_, errors, count, head, close) => {
  const warnings = errors.filter((e) => e.severity === "warning").length;
  const block = debuggerBlock({ errors, count, errorCount: errors.length - warnings, warningCount: warnings });
  const lines = block.split("\n");
  expect(lines[0]).toBe(head);
  expect(lines.at(-1)).toBe(close);
  expect(block).toContain(`${errors[0].severity === "warning" ? "Warning" : "Error"}: ${errors[0].message} (res://player.gd:12)`);
});

test.each<[string, object, string, string]>([
  ["ended with a reason", { exitCode: 1, reason: "script_error", running: false, truncated: false }, "The last run's Output (exit 1, script error):", FIX],
  ["ended well", { exitCode: 0, reason: null, running: false, truncated: false }, "The last run's Output (exit 0):", READ],
  ["still running, cut", { exitCode: null, reason: null, running: true, truncated: true }, "The end of the last run's Output (still running):", READ],
  ["no end known", { exitCode: null, reason: null, running: false, truncated: false }, "The last run's Output:", READ],
])("Output block: %s", (_, o, head, close) => {
  const block = outputBlock(readLastRunOutput({ text: "Hello\n", bytes: 6, ...o }));
  expect(block.split("\n")[0]).toBe(head);
  expect(block.split("\n").at(-1)).toBe(close);
  expect(block).toContain("```\nHello\n```");
});

test("a long Output keeps its end from a line start and says so", () => {
  const text = Array.from({ length: 2000 }, (_, i) => `line ${i} é`).join("\n");
  const block = outputBlock(readLastRunOutput({ text, truncated: false, running: false, exitCode: null }));
  expect(block.startsWith("The end of the last run's Output:")).toBe(true);
  expect(block).toContain("line 1999 é");
  expect(block).toMatch(/```\nline \d+ é\n/);
  expect(utf8Bytes(block)).toBeLessThan(OUTPUT_BLOCK_MAX_BYTES + 200);
  expect(tailWithin("short", 10)).toEqual({ text: "short", cut: false });
});

test("a fence in the Output does not end the block early", () => {
  expect(outputBlock(readLastRunOutput({ text: "```\nx", truncated: false })).split("\n")[1]).toBe("````");
});

test("malformed answers are refused", () => {
  expect(() => readDebuggerErrors({ errors: [{ file: "", line: -1, message: "", severity: "error", time: "" }], count: 1, errorCount: 1, warningCount: 0 })).toThrow("editor_debugger_errors_contract_invalid");
  expect(() => readDebuggerErrors({ errors: [], count: 0 })).toThrow("editor_debugger_errors_contract_invalid");
  expect(() => readLastRunOutput({ text: 3, truncated: false })).toThrow("editor_last_run_output_contract_invalid");
  expect(readDebuggerErrors({ errors: [entry("a")], count: 0, errorCount: 1, warningCount: 0 }).count).toBe(1);
});

test("blocks go under the message, a blank line apart", () => {
  expect(withContext("Fix it  ", [{ kind: "output", label: "Output", block: "B1" }, { kind: "debugger", label: "D", block: "B2" }])).toBe("Fix it\n\nB1\n\nB2");
  expect(withContext("", [{ kind: "output", label: "Output", block: "B1" }])).toBe("B1");
  expect(withContext("Hi", [])).toBe("Hi");
});
