// Helper agents of a turn as the transcript shows them: an agent row's
// status line, clock and marks, the agent pane's breadcrumb and messages,
// and the background tasks bar's ranking.
import { TEXT } from "../../text/text";
import { replyGist } from "../notices";
import { type ActionItem, type AgentFacts, type SubagentItem } from "../steps/steps";
import type { AgentMarks } from "../../ipc/contracts/liveTurn";
import type { ThreadItem } from "./threadItems";

const T = TEXT.director.transcript;
const A = TEXT.liveTurn.agents;

// An ended agent stays in the tasks bar this long.
export const TASK_RECENT_MS = 30_000;
// An agent still reading as running this long after Stop was asked could not be stopped.
export const AGENT_STOP_UNANSWERED_MS = 20_000;
// Folded rows show this many of the agent's last steps.
export const FOLDED_STEPS = 3;

export function agentRole(facts: AgentFacts | null): string {
  return facts?.role ?? (facts?.kind === "command" ? T.command : T.agent);
}

export type AgentState = "running" | "waiting" | "done" | "failed" | "stopped";

export function agentState(g: SubagentItem): AgentState {
  const f = g.agent.agent;
  if (g.agent.status === "failed") return "failed";
  if (g.agent.status === "stopped" || f?.stopped) return "stopped";
  if (g.agent.status === "running") return f?.waiting ? "waiting" : "running";
  return "done";
}

// The row's status line. `stopping`: Stop was asked and the agent still runs.
export function agentStatusLine(g: SubagentItem, o: { live: boolean; stopping: boolean }): string {
  const f = g.agent.agent;
  const s = agentState(g);
  if ((s === "running" || s === "waiting") && !o.live) return T.interrupted;
  if (s === "running" || s === "waiting") {
    if (o.stopping) return T.stopping;
    if (s === "waiting") return T.needsInput;
    return f?.live ?? T.starting;
  }
  if (s === "failed") return T.failed;
  if (s === "stopped") return T.stopped;
  return f?.report ? replyGist(f.report) : "";
}

// m:ss, or h:mm:ss from an hour on.
export function agentClock(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const ss = String(s % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${ss}` : `${m}:${ss}`;
}

// The running clock while it runs, "N steps · m:ss" once it ended.
export function agentTime(g: SubagentItem, now: number, live: boolean): string | null {
  const s = agentState(g);
  const f = g.agent.agent;
  if ((s === "running" || s === "waiting") && live) return agentClock(now - g.agent.at);
  if (f?.ms === null || f?.ms === undefined) return null;
  return A.stepsAndTime(f.steps ?? g.steps.length, agentClock(f.ms));
}

const baseName = (p: string) => p.replace(/[\\/]+$/, "").split(/[\\/]/).pop() ?? p;

export type AgentMark = { kind: "locked" | "running" | "playStopped" | "overwrote"; text: string; tip: string };

// Marks beside an agent: the files it holds and its game run while it runs,
// and its edits to files another agent held.
export function agentMarks(g: SubagentItem, marks: AgentMarks, running: boolean): AgentMark[] {
  const id = g.agent.callId;
  const out: AgentMark[] = [];
  const holds = marks.holds[id] ?? [];
  if (running && holds.length) out.push({ kind: "locked", text: A.locked(baseName(holds[0]), holds.length - 1), tip: A.lockedTip });
  const run = marks.runs[id];
  if (running && run === "playing") out.push({ kind: "running", text: A.running, tip: A.runningTip });
  if (running && run === "stopped") out.push({ kind: "playStopped", text: A.playStopped, tip: A.playStoppedTip });
  const over = marks.overwrites[id] ?? [];
  if (over.length) {
    out.push({
      kind: "overwrote",
      text: A.overwrote(baseName(over[0].path), over[0].heldBy),
      tip: [A.overwroteTip, ...over.map((h) => A.overwroteLine(h.path, h.heldBy))].join("\n"),
    });
  }
  return out;
}

// Every agent group of the items, parents before their children.
export function allAgents(items: readonly ThreadItem[]): SubagentItem[] {
  const out: SubagentItem[] = [];
  const walk = (g: SubagentItem) => {
    out.push(g);
    g.children.forEach(walk);
  };
  for (const it of items) if (it.kind === "subagent") walk(it);
  return out;
}

// The group of an agent and the roles of its ancestors, outermost first.
export function findAgent(items: readonly ThreadItem[], callId: string): { group: SubagentItem; ancestors: string[] } | null {
  const search = (g: SubagentItem, path: string[]): { group: SubagentItem; ancestors: string[] } | null => {
    if (g.agent.callId === callId) return { group: g, ancestors: path };
    for (const c of g.children) {
      const f = search(c, [...path, agentRole(g.agent.agent)]);
      if (f) return f;
    }
    return null;
  };
  for (const it of items) {
    if (it.kind !== "subagent") continue;
    const f = search(it, []);
    if (f) return f;
  }
  return null;
}

export const CREATOR_MESSAGE_TOOLS = new Set(["creator_message", "creator_message_relayed"]);
export const AGENT_TEXT_TOOL = "subagent_text";

export type PaneEntry =
  | { kind: "sent"; key: string; text: string; state: "sending" | "sent" | "failed"; output: string | null }
  | { kind: "text"; key: string; text: string }
  | { kind: "step"; key: string; step: ActionItem }
  | { kind: "agent"; key: string; group: SubagentItem };

// The agent's own transcript: the messages the user sent it, its words,
// its steps and its helper agents, in the order they began.
export function paneEntries(g: SubagentItem): PaneEntry[] {
  const rows: { at: number; e: PaneEntry }[] = [];
  for (const s of g.steps) {
    if (CREATOR_MESSAGE_TOOLS.has(s.tool)) {
      const text = s.detail ?? (s.status === "failed" ? "" : s.output) ?? "";
      rows.push({ at: s.at, e: { kind: "sent", key: s.key, text, state: s.status === "running" ? "sending" : s.status === "done" ? "sent" : "failed", output: s.status === "done" ? null : (s.output ?? s.code) } });
    } else if (s.tool === AGENT_TEXT_TOOL) {
      const text = s.detail ?? s.output;
      if (text) rows.push({ at: s.at, e: { kind: "text", key: s.key, text } });
    } else rows.push({ at: s.at, e: { kind: "step", key: s.key, step: s } });
  }
  for (const c of g.children) rows.push({ at: c.agent.at, e: { kind: "agent", key: c.key, group: c } });
  return rows.sort((a, b) => a.at - b.at).map((r) => r.e);
}

export type Task = { callId: string; role: string; state: AgentState; endedAt: number | null; group: SubagentItem };

// When an agent ended: its finished line, else its start plus its time.
function endedAt(g: SubagentItem, finished: ReadonlyMap<string, number>): number {
  return finished.get(g.agent.callId) ?? g.agent.at + (g.agent.agent?.ms ?? 0);
}

// The background tasks after the last user message, ranked: running ones
// (only while the turn is live), then those that ended in the last 30 s,
// then failed or stopped ones not dismissed; others are hidden.
export function backgroundTasks(items: readonly ThreadItem[], o: { live: boolean; now: number; dismissed: ReadonlySet<string> }): Task[] {
  let from = 0;
  for (let i = items.length - 1; i >= 0; i--)
    if (items[i].kind === "user") {
      from = i + 1;
      break;
    }
  const tail = items.slice(from);
  const finished = new Map<string, number>();
  for (const it of tail) if (it.kind === "agent-finished") finished.set(it.callId, it.at);
  const ranked: { rank: number; task: Task }[] = [];
  for (const g of allAgents(tail)) {
    const state = agentState(g);
    const role = agentRole(g.agent.agent);
    const active = state === "running" || state === "waiting";
    const end = active ? null : endedAt(g, finished);
    let rank: number;
    if (active) {
      if (!o.live) continue;
      rank = 0;
    } else if (end !== null && o.now - end < TASK_RECENT_MS) rank = 1;
    else if ((state === "failed" || state === "stopped") && !o.dismissed.has(g.agent.callId)) rank = 2;
    else continue;
    if (rank === 1 && o.dismissed.has(g.agent.callId)) continue;
    ranked.push({ rank, task: { callId: g.agent.callId, role, state, endedAt: end, group: g } });
  }
  return ranked.sort((a, b) => a.rank - b.rank).map((r) => r.task);
}

// When the next task leaves the 30 s window, or null.
export function nextTaskChange(tasks: readonly Task[], now: number): number | null {
  let next: number | null = null;
  for (const t of tasks) {
    if (t.endedAt === null) continue;
    const at = t.endedAt + TASK_RECENT_MS;
    if (at > now && (next === null || at < next)) next = at;
  }
  return next;
}

// The bar's words: the count or title, the first waiting task, and up to
// two names (one when a task waits).
export function tasksSummary(tasks: readonly Task[]): { head: string; waiting: string | null; names: string[] } {
  const running = tasks.filter((t) => t.state === "running" || t.state === "waiting").length;
  const waiter = tasks.find((t) => t.state === "waiting");
  const names = tasks.filter((t) => t !== waiter).slice(0, waiter ? 1 : 2).map((t) => t.role);
  return { head: running ? TEXT.liveTurn.tasks.running(running) : TEXT.liveTurn.tasks.label, waiting: waiter ? TEXT.liveTurn.tasks.waiting(waiter.role) : null, names };
}

