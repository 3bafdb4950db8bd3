// The steps of a director turn: their titles in the right tense, the
// grouping of a turn's steps, the folding of helper agents, the digest of a
// group, its checks line and its copied log. The program's own game tools
// get their fixed titles from the game-step table when that lands; until
// then they take the generic titles below.
import { TEXT } from "../../text/text";

const W = TEXT.director.steps;

export type StepStatus = "running" | "done" | "failed" | "stopped";
export type AgentFacts = {
  kind: "command" | null;
  role: string | null;
  task: string | null;
  prompt: string | null;
  live: string | null;
  report: string | null;
  model: string | null;
  background: boolean;
  stopped: boolean;
  waiting: boolean;
  steps: number | null;
  ms: number | null;
};
export type ActionItem = {
  kind: "action";
  key: string;
  tool: string;
  label: string;
  status: StepStatus;
  cutOff: boolean;
  code: string | null;
  detail: string | null;
  reason: string | null;
  argument: string | null;
  fileKind: string | null;
  output: string | null;
  exitCode: number | null;
  diff: string | null;
  runErrors: { count: number; first: string | null } | null;
  callId: string;
  parentCallId: string | null;
  agent: AgentFacts | null;
  at: number;
  // A chat picture the step refers to, and what an image or sound tool made
  // (read from its detail when it is done); `replaces`: the picture a made
  // picture is a new version of.
  picture?: string | null;
  madePicture?: { path: string; concept: boolean } | null;
  conceptSheetOffer?: { name: string; brief: string } | null;
  madeSound?: { path: string; kind: "music" | "loop" | "effect"; seconds: number | null } | null;
  replaces?: string | null;
};

export const HELD_FOR_AGENTS_TOOL = "held_for_agents";
export const AGENT_FINISHED_TOOL = "agent_finished";

// The tool name without "functions." and "mcp__<server>__".
export function bareTool(tool: string): string {
  let t = tool.startsWith("functions.") ? tool.slice("functions.".length) : tool;
  const mcp = /^mcp__[^_]+(?:_[^_]+)*?__(.+)$/.exec(t);
  if (mcp) t = mcp[1];
  const last = t.lastIndexOf("__");
  return last >= 0 ? t.slice(last + 2) : t;
}

export function fallbackLabel(tool: string): string {
  const name = bareTool(tool).replace(/^(director_|codex_|zembrook_|stage_)/, "").replace(/_/g, " ").trim();
  return name === "" ? TEXT.director.transcript.toolCall : name.charAt(0).toUpperCase() + name.slice(1);
}

function tense(title: string, status: "running" | "done" | "base"): string {
  if (status === "base") return title;
  for (const [base, doing, done] of W.verbs) {
    if (title === base || title.startsWith(`${base} `) || title.startsWith(`${base}:`)) return (status === "running" ? doing : done) + title.slice(base.length);
  }
  return title;
}

const lastPart = (p: string) => p.replace(/[\\/]+$/, "").split(/[\\/]/).pop() ?? p;

function jsonFields(detail: string): Record<string, string> | null {
  try {
    const v: unknown = JSON.parse(detail);
    if (typeof v !== "object" || v === null || Array.isArray(v)) return null;
    const out: Record<string, string> = {};
    for (const [k, x] of Object.entries(v)) if (typeof x === "string" && x.trim() !== "") out[k] = x;
    return out;
  } catch {
    return null;
  }
}

const READERS = new Set(["get-content", "gc", "cat", "type", "more", "head", "tail", "nl", "bat"]);
const SEARCHERS = new Set(["rg", "grep", "findstr", "select-string", "sls"]);
const LISTERS = new Set(["get-childitem", "gci", "ls", "dir", "tree", "find", "fd"]);
const QUIET = new Set(["cd", "set-location", "pushd", "popd", "echo", "write-output", "write-host"]);
const FILTERS = new Set(["select-object", "select", "where-object", "where", "sort-object", "sort", "measure-object", "measure", "format-table", "ft", "format-list", "fl", "format-wide", "fw", "out-string", "head", "tail", "wc", "uniq", "cut", "nl", "more"]);

function words(line: string): string[] {
  const out: string[] = [];
  for (const m of line.matchAll(/"([^"]*)"|'([^']*)'|(\S+)/g)) out.push(m[1] ?? m[2] ?? m[3]);
  return out;
}

function unwrapShell(command: string): string {
  let c = command.trim();
  for (let i = 0; i < 2; i++) {
    const m = /^\S*?(?:bash|sh|zsh|pwsh|powershell|cmd)(?:\.exe)?\s+(?:-c|-lc|-command|\/c)\s+([\s\S]+)$/i.exec(c);
    if (!m) break;
    c = m[1].trim();
    if ((c.startsWith('"') && c.endsWith('"')) || (c.startsWith("'") && c.endsWith("'"))) c = c.slice(1, -1);
  }
  return c;
}

type Described = { reads: string[]; other: string | null } | null;

function describePipeline(pipeline: string): Described {
  const parts = pipeline.split("|").map((p) => p.trim()).filter(Boolean);
  let result: Described = { reads: [], other: null };
  for (const [i, part] of parts.entries()) {
    const cleaned = part.replace(/\s*(?:2|\*)>\s*(?:&1|\$null|\/dev\/null|nul)\b/gi, "");
    if (/>/.test(cleaned)) return null;
    const w = words(cleaned);
    const prog = (w[0] ?? "").toLowerCase();
    const args = w.slice(1).filter((a) => !a.startsWith("-"));
    if (i > 0 && FILTERS.has(prog)) continue;
    if (QUIET.has(prog) && parts.length === 1) return { reads: [], other: "" };
    if (READERS.has(prog) || (prog === "sed" && w.includes("-n") && !w.some((a) => a === "-i" || a.startsWith("--in-place")))) {
      const files = prog === "sed" ? args.slice(1) : args;
      result = { reads: [...result.reads, ...files.map(lastPart)], other: result.other };
      continue;
    }
    if (SEARCHERS.has(prog)) {
      if (w.includes("--files")) result = { ...result, other: `List files${args[0] ? ` in ${lastPart(args[0])}` : ""}` };
      else {
        const place = args[1] && args[1] !== "." && args[1] !== "./" ? ` in ${lastPart(args[1])}` : "";
        result = { ...result, other: `Search "${args[0] ?? ""}"${place}` };
      }
      continue;
    }
    if (LISTERS.has(prog) && !w.some((a) => ["-exec", "-execdir", "-delete", "-ok", "-okdir", "-fprint"].includes(a))) {
      const place = args[0] && args[0] !== "." && args[0] !== "./" ? ` in ${lastPart(args[0])}` : "";
      const nameAt = w.indexOf("-name");
      const filter = nameAt >= 0 && w[nameAt + 1] ? w[nameAt + 1] : "files";
      result = { ...result, other: `List ${filter}${place}` };
      continue;
    }
    return null;
  }
  return result;
}

function commandFirstLine(command: string, more: boolean): string {
  const w = words(command.split("\n")[0]);
  const prog = lastPart(w[0] ?? "").replace(/\.(exe|cmd|bat|com)$/i, "");
  const args = w.slice(1).map((a) => (/[\\/]/.test(a) && !a.startsWith("-") ? lastPart(a) : a)).map((a) => (/\s/.test(a) ? `"${a}"` : a));
  return [prog, ...args].join(" ") + (more ? " …" : "");
}

// A shell command's title; `mono` when it is the command itself.
export function commandTitle(command: string): { title: string; mono: boolean } {
  const c = unwrapShell(command);
  const pipelines = c.split(/\n|;|&&|\|\|/).map((p) => p.trim()).filter(Boolean);
  const reads: string[] = [];
  const others: string[] = [];
  let undescribed = false;
  for (const p of pipelines) {
    const d = describePipeline(p);
    if (!d) {
      undescribed = true;
      continue;
    }
    reads.push(...d.reads);
    if (d.other) others.push(d.other);
  }
  if (reads.length === 0 && others.length === 0) return { title: commandFirstLine(c, pipelines.length > 1), mono: true };
  const parts: string[] = [];
  if (reads.length) parts.push(reads.length > 2 ? `Read ${reads.length} files` : `Read ${reads.join(" and ")}`);
  parts.push(...others);
  const joined = parts.map((p, i) => (i === 0 ? p : p.charAt(0).toLowerCase() + p.slice(1))).join(", ");
  return { title: joined + (undescribed ? " …" : ""), mono: false };
}

export function stepTitle(step: Pick<ActionItem, "tool" | "label" | "status" | "detail">): { title: string; mono: boolean } {
  const t = step.status === "running" ? "running" : step.status === "done" ? "done" : "base";
  const detail = step.detail;
  const bare = bareTool(step.tool);
  if (!detail) return { title: tense(step.label, t), mono: false };
  if (bare === "command_execution" || bare === "shell") {
    const c = commandTitle(detail);
    return { title: c.mono ? c.title : tense(c.title, t), mono: c.mono };
  }
  const json = jsonFields(detail);
  if ((bare === "codex_file_change" || bare === "apply_patch") && !json) {
    const files = detail.split("\n").map((l) => l.trim()).filter(Boolean).map(lastPart);
    return { title: tense(W.editFiles(files), t), mono: false };
  }
  if (bare === "web_search") return { title: tense(W.searchWeb(detail.split("\n")[0]), t), mono: false };
  const label = step.label;
  let title: string;
  if (json && !("value" in json)) {
    if (json.file) title = `${label} ${lastPart(json.file)}`;
    else if (json.pattern) {
      const place = json.in ? `${lastPart(json.in)}${json.glob ? `/${json.glob}` : ""}` : (json.glob ?? "");
      title = `${label} "${json.pattern}"${place ? ` in ${place}` : ""}`;
    } else if (json.url) title = `${label} ${json.url.replace(/^[a-z]+:\/\//i, "")}`;
    else if (json.skill) title = `${label} ${json.skill}`;
    else if (json.description ?? json.todo) title = `${label}: ${json.description ?? json.todo}`;
    else title = `${label}: ${detail.split("\n")[0]}`;
  } else title = `${label}: ${(json?.value ?? detail).split("\n")[0]}`;
  return { title: tense(title, t), mono: false };
}

// The first non-blank line naming an error, else the first non-blank line.
export function firstErrorLine(output: string): string | null {
  const lines = output.split("\n").map((l) => l.trim()).filter(Boolean);
  return lines.find((l) => /\berror\b|\bfailed\b|exception/i.test(l)) ?? lines[0] ?? null;
}

export type TurnStepsItem = { kind: "turn-steps"; key: string; steps: ActionItem[]; live: boolean };
export type SubagentItem = { kind: "subagent"; key: string; agent: ActionItem; steps: ActionItem[]; children: SubagentItem[] };
export type AgentFinishedItem = { kind: "agent-finished"; key: string; callId: string; at: number };
export type Grouped = TurnStepsItem | SubagentItem | AgentFinishedItem;

export function agentDescendants(g: SubagentItem): number {
  return g.children.reduce((n, c) => n + 1 + agentDescendants(c), 0);
}

// Folds agents: each step with agent facts opens a group; steps naming a
// group as parent move into it; an agent whose parent is a group becomes
// its child.
export function foldAgents<T extends { kind: string }>(items: (T | ActionItem)[]): (T | ActionItem | SubagentItem)[] {
  const groups = new Map<string, SubagentItem>();
  for (const it of items) if (it.kind === "action" && (it as ActionItem).agent && (it as ActionItem).callId) {
    const a = it as ActionItem;
    groups.set(a.callId, { kind: "subagent", key: a.key, agent: a, steps: [], children: [] });
  }
  const out: (T | ActionItem | SubagentItem)[] = [];
  for (const it of items) {
    if (it.kind !== "action") {
      out.push(it);
      continue;
    }
    const a = it as ActionItem;
    const own = a.agent ? groups.get(a.callId) : undefined;
    const parent = a.parentCallId ? groups.get(a.parentCallId) : undefined;
    if (own) {
      if (parent && parent !== own) parent.children.push(own);
      else out.push(own);
    } else if (parent) parent.steps.push(a);
    else out.push(a);
  }
  return out;
}

// Cuts items into turns at user items; in a finished turn the settled
// steps become one group where the first stood; in the live turn each run
// of settled steps is its own group.
export function groupTurnSteps<T extends { kind: string; key: string }>(items: (T | ActionItem)[], live: boolean): (T | ActionItem | Grouped)[] {
  const turns: (T | ActionItem)[][] = [[]];
  for (const it of items) {
    if (it.kind === "user") turns.push([it], []);
    else turns[turns.length - 1].push(it);
  }
  const lastTurn = turns.length - 1;
  const out: (T | ActionItem | Grouped)[] = [];
  turns.forEach((turn, i) => {
    const isLive = live && i === lastTurn;
    // Most turns of a long chat hold no step: nothing to group.
    if (!turn.some((it) => it.kind === "action")) {
      for (const it of turn) out.push(it);
      return;
    }
    const kept: (T | ActionItem | AgentFinishedItem)[] = [];
    for (const it of turn) {
      if (it.kind === "action") {
        const a = it as ActionItem;
        if (a.tool === HELD_FOR_AGENTS_TOOL) continue;
        if (a.tool === AGENT_FINISHED_TOOL) {
          kept.push({ kind: "agent-finished", key: a.key, callId: a.callId.replace(/:finished$/, ""), at: a.at });
          continue;
        }
      }
      kept.push(it);
    }
    const folded = foldAgents(kept);
    const settled = (x: unknown): x is ActionItem => {
      const a = x as ActionItem;
      return a.kind === "action" && a.status !== "running" && !a.agent && !a.callId.startsWith("turn.");
    };
    if (!isLive) {
      const steps = folded.filter(settled);
      let placed = false;
      for (const it of folded) {
        if (settled(it)) {
          if (!placed) out.push({ kind: "turn-steps", key: `steps:${it.key}`, steps, live: false });
          placed = true;
        } else out.push(it);
      }
    } else {
      let run: ActionItem[] = [];
      const flush = () => {
        if (run.length) out.push({ kind: "turn-steps", key: `steps:${run[0].key}`, steps: run, live: true });
        run = [];
      };
      for (const it of folded) {
        if (settled(it)) run.push(it);
        else {
          flush();
          out.push(it);
        }
      }
      flush();
    }
  });
  return out;
}

const names = (rest: string[]) => {
  if (rest.length <= 1) return rest.join("");
  if (rest.length <= 3) return `${rest.slice(0, -1).join(", ")} ${TEXT.director.transcript.and} ${rest[rest.length - 1]}`;
  return `${rest.slice(0, 2).join(", ")} ${TEXT.director.transcript.and} ${rest.length - 2} more`;
};

// The digest of a group: verbs merged, the first two shown with their
// names, the rest counted.
export function stepsDigest(steps: ActionItem[]): string {
  const verbs: { verb: string; count: number; rests: string[] }[] = [];
  for (const s of steps) {
    if (s.status === "failed") continue;
    const title = stepTitle(s).title;
    const at = title.indexOf(" ");
    const verb = at < 0 ? title : title.slice(0, at);
    const rest = at < 0 ? "" : title.slice(at + 1);
    let v = verbs.find((x) => x.verb === verb);
    if (!v) verbs.push((v = { verb, count: 0, rests: [] }));
    v.count++;
    if (rest && !v.rests.includes(rest)) v.rests.push(rest);
  }
  if (!verbs.length) return "";
  const tenseWords = new Set(W.verbs.flatMap(([, doing, done]) => [doing.split(" ")[0], done.split(" ")[0]]));
  const shown = verbs.slice(0, 2).map((v, i) => {
    const verb = i === 1 && tenseWords.has(v.verb) ? v.verb.toLowerCase() : v.verb;
    return v.rests.length ? `${verb} ${names(v.rests)}` : verb;
  });
  const more = verbs.slice(2).reduce((n, v) => n + v.count, 0);
  return shown.join(" · ") + (more ? TEXT.director.transcript.moreSteps(more) : "");
}

function diffCounts(diff: string): { added: number; removed: number } {
  let added = 0;
  let removed = 0;
  for (const l of diff.split("\n")) {
    if (l.startsWith("+++") || l.startsWith("---")) continue;
    if (l.startsWith("+")) added++;
    else if (l.startsWith("-")) removed++;
  }
  return { added, removed };
}

const MARKS: Record<StepStatus, string> = { done: "✓", failed: "✗", stopped: "■", running: "…" };

// Every step as plain text, for "Copy log".
export function turnStepsLog(steps: ActionItem[]): string {
  const out: string[] = [];
  for (const s of steps) {
    let line = `${MARKS[s.status]} ${stepTitle(s).title}`;
    if (s.exitCode !== null) line += ` · exit ${s.exitCode}`;
    if (s.diff) {
      const c = diffCounts(s.diff);
      if (c.added || c.removed) line += ` (+${c.added} −${c.removed})`;
    }
    out.push(line);
    const pad = (t: string) => out.push(...t.split("\n").map((l) => `    ${l}`));
    if (s.detail) pad(s.detail);
    if (s.runErrors && s.runErrors.count > 0) pad(`${s.runErrors.count} ${s.runErrors.count === 1 ? "error" : "errors"} in the run${s.runErrors.first ? `: ${s.runErrors.first}` : ""}`);
    if (s.output) {
      const lines = s.output.replace(/^\s*\n/, "").replace(/\n\s*$/, "").split("\n");
      const cut = Math.max(0, lines.length - 40);
      if (cut) pad(`… ${cut} earlier ${cut === 1 ? "line" : "lines"} not shown`);
      pad(lines.slice(cut).join("\n"));
    }
  }
  const changed = steps.filter((s) => s.diff);
  if (changed.length) {
    out.push("", "Files changed");
    for (const s of changed) {
      const c = diffCounts(s.diff!);
      out.push(`    ${(s.detail ?? s.tool).split("\n").join(", ")}  +${c.added} −${c.removed}`);
    }
  }
  return out.join("\n");
}

// The checks line: the last result per check among the settled steps.
export function turnChecks(steps: ActionItem[]): string[] {
  const checks = new Map<string, { line: string; failedBefore: number; failed: boolean }>();
  const put = (key: string, line: string, failed: boolean) => {
    const was = checks.get(key);
    const failedBefore = was ? was.failedBefore + (was.failed ? 1 : 0) : 0;
    checks.delete(key);
    checks.set(key, { line, failedBefore, failed });
  };
  let shots = 0;
  for (const s of steps) {
    if (s.status === "running") continue;
    const bare = bareTool(s.tool);
    const errLine = (s.output ? firstErrorLine(s.output) : null) ?? s.runErrors?.first ?? s.code ?? W.failedWord;
    const bad = s.status === "failed" || (s.runErrors?.count ?? 0) > 0;
    if (bare.endsWith("run_headless")) put("headless", bad ? W.headlessFailed(errLine) : s.runErrors?.count === 0 ? W.headlessClean : W.headlessRan, bad);
    else if (bare.endsWith("_play") || bare === "play") put("play", bad ? W.playFailed(errLine) : s.runErrors?.count === 0 ? W.playClean : W.played, bad);
    else if (/screenshot/.test(bare) && s.status === "done") shots++;
  }
  const lines = [...checks.values()].map((c) => (c.failedBefore ? `${c.line} (${W.earlierFailed(c.failedBefore)})` : c.line));
  if (shots) lines.push(W.screenshots(shots));
  return lines;
}
