// The chat's stored messages as the transcript's items: day dividers, user
// and agent messages, the steps of each turn (grouped and folded), plans,
// questions and playtest notices. Lines that break their format show as
// plain text.
import type { AssetReferenceMeta, AttachmentMeta, Message, NoteCard, TipCard, TurnFacts } from "../../ipc/contracts/snapshot";
import { isRecord } from "../../ipc/contracts/read";
import { parseAskLine, readRemembered, type AskLine, type AskStatus, type Answers } from "../questions/ask";
import { bareTool, fallbackLabel, groupTurnSteps, type ActionItem, type AgentFacts, type Grouped, type StepStatus } from "../steps/steps";
import { TEXT } from "../../text/text";

export const ACTION_PREFIX = "ZEMBROOK_ACTION:";
export const PLAYTEST_PREFIX = "ZEMBROOK_PLAYTEST:";

export type DayItem = { kind: "day"; key: string; label: string };
// `localAttachments` and `localAssetReferences`: the files and project
// assets the message carried, drawn under its text.
export type UserItem = { kind: "user"; key: string; text: string; localAttachments: AttachmentMeta[]; localAssetReferences: AssetReferenceMeta[]; at: number; optimistic: boolean };
export type AgentItem = { kind: "agent"; key: string; text: string; note: NoteCard | null; tip: TipCard | null; turn: TurnFacts | null; at: number };
export type PlanItem = { kind: "plan"; key: string; steps: { text: string; state: "todo" | "done" | "doing" }[]; live: boolean };
export type AskItem = { kind: "ask"; key: string; ask: AskLine; status: AskStatus; answers: Answers | null };
// `packId` and `sessionId` name the playtest build and session the notice is about.
export type PlaytestItem = { kind: "playtest"; key: string; packId: string | null; title: string; sessions: number; testers: number; tester: string | null; sessionId: string | null; crashes: number; reports: number; seconds: number; since: string | null };
// Consecutive world-generation phase lines as one item: a row per phase
// (a later line of a phase replaces the earlier) and the time they span.
export type PhaseLogItem = { kind: "phase-log"; key: string; rows: { phase: string; text: string }[]; from: number; to: number };
// A finished turn's reasoning: its summaries and how long the model thought.
export type ThoughtItem = { kind: "thought"; key: string; text: string; ms: number };
export type ThreadItem = DayItem | UserItem | AgentItem | PlanItem | AskItem | PlaytestItem | ThoughtItem | PhaseLogItem | ActionItem | Grouped;

const BUILD_PHASE = /^Building your world from real terrain\b.*\bcandidate\b.*[)\]].* — this takes several minutes…$/;
const NAMED_PHASE = /^Generation phase: (.+?)(?: \(| —|:|…$)/;

// The phase a generation line reports, or null when it is not one.
export function phaseOf(text: string): string | null {
  const t = text.trim();
  if (!t.endsWith("…") || t.includes("\n")) return null;
  if (t === "Searching real-Earth terrain for your world…") return "search";
  if (t === "Validating the world with proof captures…") return "validate";
  if (BUILD_PHASE.test(t)) return "build";
  const named = NAMED_PHASE.exec(t);
  return named ? `phase:${named[1]}` : null;
}

const TOOK_OVER: Record<string, string> = {
  creator_took_over: TEXT.director.transcript.took.over,
  game_paused: TEXT.director.transcript.took.paused,
  creator_is_playing: TEXT.director.transcript.took.playing,
  owned_by_zembrook: TEXT.director.transcript.took.own,
};

const str = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);

const IMAGE_TOOLS: Record<string, boolean> = { director_generate_custom_2d_asset: false, zembrook_generate_image: false, director_generate_concept_sheet: true, zembrook_concept_sheet: true };
const SOUND_TOOLS: Record<string, "music" | "sound"> = { director_generate_custom_sound_effect: "sound", zembrook_generate_sound: "sound", director_generate_music: "music", zembrook_generate_music: "music" };

// "res://" and a path without "." or ".." segments, ending in one of `ends`.
function madePath(v: string | undefined, ends: RegExp): string | null {
  if (!v || !v.startsWith("res://") || !ends.test(v)) return null;
  const segs = v.slice(6).split("/");
  return segs.every((s) => s !== "" && s !== "." && s !== "..") ? v : null;
}

function detailFields(detail: string | null): Record<string, string> {
  if (!detail) return {};
  try {
    const v: unknown = JSON.parse(detail);
    if (!isRecord(v)) return {};
    const out: Record<string, string> = {};
    for (const [k, x] of Object.entries(v)) if (typeof x === "string" && x.trim() !== "") out[k] = x.trim();
    return out;
  } catch {
    return {};
  }
}

// What a done image or sound step made, from its detail's facts.
export function madeMedia(tool: string, status: string, detail: string | null): Pick<ActionItem, "madePicture" | "conceptSheetOffer" | "madeSound" | "replaces"> {
  const none = { madePicture: null, conceptSheetOffer: null, madeSound: null, replaces: null };
  const bare = bareTool(tool);
  if (status !== "done" || (!(bare in IMAGE_TOOLS) && !(bare in SOUND_TOOLS))) return none;
  const f = detailFields(detail);
  if (bare in IMAGE_TOOLS) {
    const concept = IMAGE_TOOLS[bare];
    const path = madePath(f.picture ?? f.value, /\.(png|jpe?g|webp)$/i);
    return {
      ...none,
      madePicture: path ? { path, concept } : null,
      replaces: path ? madePath(f.earlier, /\.(png|jpe?g|webp)$/i) : null,
      conceptSheetOffer: concept && f.offered === "true" && f.name && f.brief ? { name: f.name, brief: f.brief } : null,
    };
  }
  const path = madePath(f.sound ?? f.value, /\.(wav|ogg|mp3)$/i);
  const seconds = Number(f.seconds);
  return {
    ...none,
    madeSound: path ? { path, kind: SOUND_TOOLS[bare] === "music" ? "music" : f.loop === "true" ? "loop" : "effect", seconds: Number.isFinite(seconds) && seconds > 0 ? seconds : null } : null,
  };
}
const whole = (v: unknown) => (typeof v === "number" && Number.isInteger(v) && v >= 0 ? v : null);

function readAgent(v: unknown): AgentFacts | null {
  if (!isRecord(v)) return null;
  return {
    kind: v.kind === "command" ? "command" : null,
    role: str(v.role),
    task: str(v.task),
    prompt: str(v.prompt),
    live: str(v.live),
    report: str(v.report),
    model: str(v.model),
    background: v.background === true,
    stopped: v.stopped === true,
    waiting: v.waiting === true,
    steps: whole(v.steps),
    ms: whole(v.ms),
  };
}

// An action line as a step, or null when it does not read as one.
export function parseActionLine(content: string, key: string, at: number): ActionItem | null {
  const t = content.trim();
  if (!t.startsWith(ACTION_PREFIX)) return null;
  let v: unknown;
  try {
    v = JSON.parse(t.slice(ACTION_PREFIX.length));
  } catch {
    return null;
  }
  if (!isRecord(v) || !str(v.callId) || !str(v.tool)) return null;
  if (v.status !== "running" && v.status !== "done" && v.status !== "failed") return null;
  const running = v.status === "running";
  const failed = v.status === "failed";
  const re = isRecord(v.runErrors) && whole(v.runErrors.count) !== null ? { count: v.runErrors.count as number, first: str(v.runErrors.first) } : null;
  if (re && re.count > 0 && !re.first) return null;
  const tool = v.tool as string;
  return {
    kind: "action",
    key,
    tool,
    label: fallbackLabel(tool),
    status: v.status,
    cutOff: false,
    code: str(v.code),
    detail: str(v.detail),
    reason: failed ? str(v.reason) : null,
    argument: failed ? str(v.argument) : null,
    fileKind: failed ? str(v.fileKind) : null,
    output: running ? null : str(v.output),
    exitCode: !running && typeof v.exitCode === "number" && Number.isInteger(v.exitCode) ? v.exitCode : null,
    diff: running ? null : str(v.diff),
    runErrors: running ? null : re,
    callId: v.callId as string,
    parentCallId: str(v.parentCallId),
    agent: readAgent(v.agent),
    at,
    picture: str(v.picture),
    ...madeMedia(tool, v.status, str(v.detail)),
  };
}

function parsePlaytest(content: string, key: string): PlaytestItem | null {
  const t = content.trim();
  if (!t.startsWith(PLAYTEST_PREFIX)) return null;
  try {
    const v: unknown = JSON.parse(t.slice(PLAYTEST_PREFIX.length));
    if (!isRecord(v) || !whole(v.sessions) || !whole(v.testers)) return null;
    return {
      kind: "playtest",
      key,
      packId: str(v.packId),
      title: str(v.title) ?? "",
      sessions: v.sessions as number,
      testers: v.testers as number,
      tester: str(v.tester),
      sessionId: str(v.sessionId),
      crashes: whole(v.crashes) ?? 0,
      reports: whole(v.reports) ?? 0,
      seconds: whole(v.seconds) ?? 0,
      since: str(v.since),
    };
  } catch {
    return null;
  }
}

const PLAN_LINE = /^\[ ([x~ ])\] (.+)$/;

export function dayLabel(at: number, now: number): string | null {
  const d = new Date(at);
  const today = new Date(now);
  const start = (x: Date) => new Date(x.getFullYear(), x.getMonth(), x.getDate()).getTime();
  const days = Math.round((start(today) - start(d)) / 86_400_000);
  if (days === 0) return null;
  if (days === 1) return TEXT.director.transcript.yesterday;
  return d.toLocaleDateString(undefined, days > 300 ? { month: "short", day: "numeric", year: "numeric" } : { month: "short", day: "numeric" });
}

export type BuildOptions = {
  now: number;
  // The turn of this chat is running.
  live: boolean;
  sessionId: string;
  optimistic?: { id: string; text: string; at: number } | null;
  // The answers remembered in this page; read from page storage when absent.
  remembered?: Record<string, Answers>;
  // Build from this message on (a user message, or 0); earlier ones stay unshown.
  from?: number;
  // Texts shown instead of stored user messages, by message id.
  displayTexts?: Readonly<Record<string, string>>;
};

// Where to start so that at least `count` messages are built, at a user
// message so no turn is cut.
export function tailStart(messages: readonly Message[], count: number): number {
  let i = Math.max(0, messages.length - count);
  while (i > 0 && messages[i].role !== "user") i--;
  return i;
}

const dayStamps = new WeakMap<Message, string>();
function dayStamp(m: Message): string {
  let v = dayStamps.get(m);
  if (v === undefined) {
    const d = new Date(m.createdAtMs);
    v = `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;
    dayStamps.set(m, v);
  }
  return v;
}

// Items of unchanged messages are kept from the last build, so the
// transcript redraws only what a read changed.
const userItems = new WeakMap<Message, UserItem>();
const agentItems = new WeakMap<Message, AgentItem | PlaytestItem | null>();
const actionItems = new WeakMap<Message, ActionItem | null>();

function cached<T>(map: WeakMap<Message, T>, m: Message, make: () => T): T {
  if (map.has(m)) return map.get(m) as T;
  const v = make();
  map.set(m, v);
  return v;
}

export function buildThreadItems(messages: readonly Message[], o: BuildOptions): ThreadItem[] {
  const items: (ThreadItem | ActionItem)[] = [];
  const remembered = o.remembered ?? readRemembered(o.sessionId);
  const from = Math.min(Math.max(0, o.from ?? 0), messages.length);
  let lastDay: string | null = from > 0 ? dayStamp(messages[from - 1]) : null;
  let lastUser = -1;
  let thought: ThoughtItem | null = null;
  // The running turn's reasoning shows on the working line, not here.
  let liveFrom = messages.length;
  if (o.live) while (liveFrom > 0 && messages[liveFrom - 1].role !== "user") liveFrom--;
  for (let i = from; i < messages.length; i++) {
    const m = messages[i];
    if (m.role === "system") continue;
    const stamp = dayStamp(m);
    if (stamp !== lastDay) {
      const label = dayLabel(m.createdAtMs, o.now);
      if (label) items.push({ kind: "day", key: `day:${m.id}`, label });
    }
    lastDay = stamp;
    if (m.role === "user") {
      thought = null;
      lastUser = items.length;
      const item = cached(userItems, m, () => ({ kind: "user" as const, key: m.id, text: m.content, localAttachments: m.attachments, localAssetReferences: m.assetReferences, at: m.createdAtMs, optimistic: false }));
      const shown = o.displayTexts?.[m.id];
      items.push(shown !== undefined && shown !== item.text ? { ...item, text: shown } : item);
      continue;
    }
    const action = cached(actionItems, m, () => parseActionLine(m.content, m.id, m.createdAtMs));
    if (action) {
      if (action.tool === "codex_app_server_starting" && action.status !== "running") continue;
      // A settled reasoning line joins its turn's thought, placed where the
      // first stood; it lasted until the next message began.
      if (action.tool === "engine_reasoning" && action.status !== "running" && action.detail && i < liveFrom) {
        const next = messages[i + 1];
        const ms = next ? Math.max(0, next.createdAtMs - m.createdAtMs) : 0;
        if (thought) {
          thought.text += `\n\n${action.detail}`;
          thought.ms += ms;
        } else {
          thought = { kind: "thought", key: m.id, text: action.detail, ms };
          items.push(thought);
        }
        continue;
      }
      if (action.tool === "engine_reasoning" || action.tool === "engine_retry") continue;
      if (action.tool === "engine_plan") {
        const steps = (action.detail ?? "").split("\n").flatMap((l) => {
          const p = PLAN_LINE.exec(l.trim());
          return p ? [{ text: p[2], state: p[1] === "x" ? ("done" as const) : p[1] === "~" ? ("doing" as const) : ("todo" as const) }] : [];
        });
        if (steps.length) items.push({ kind: "plan", key: m.id, steps, live: action.status === "running" });
        continue;
      }
      if (action.status === "failed" && action.code && TOOK_OVER[action.code]) {
        items.push({ ...action, status: "stopped" as StepStatus, label: TOOK_OVER[action.code], detail: null, code: null });
        continue;
      }
      if (action.status === "failed" && action.code === "agent_stopped") {
        items.push({ ...action, status: "stopped", cutOff: true });
        continue;
      }
      items.push(action);
      continue;
    }
    const ask = parseAskLine(m.content);
    if (ask) {
      items.push({ kind: "ask", key: m.id, ask, status: "expired", answers: remembered[m.id] ?? null });
      continue;
    }
    const phase = m.content.endsWith("…") ? phaseOf(m.content) : null;
    if (phase) {
      const last = items[items.length - 1];
      const text = m.content.trim();
      if (last?.kind === "phase-log") {
        const at = last.rows.findIndex((r) => r.phase === phase);
        if (at >= 0) last.rows[at] = { phase, text };
        else last.rows.push({ phase, text });
        last.to = m.createdAtMs;
      } else items.push({ kind: "phase-log", key: m.id, rows: [{ phase, text }], from: m.createdAtMs, to: m.createdAtMs });
      continue;
    }
    const other = cached(agentItems, m, () =>
      parsePlaytest(m.content, m.id) ?? (m.content.trim() !== "" ? { kind: "agent" as const, key: m.id, text: m.content, note: m.note, tip: m.tip, turn: m.turn, at: m.createdAtMs } : null),
    );
    if (other) items.push(other);
  }
  // A picture made again shows only in its latest version.
  const replaced = new Set(items.flatMap((it) => (it.kind === "action" && it.replaces ? [it.replaces] : [])));
  if (replaced.size)
    for (let i = 0; i < items.length; i++) {
      const it = items[i];
      if (it.kind !== "action" || !it.madePicture || !replaced.has(it.madePicture.path)) continue;
      const path = it.madePicture.path;
      if (items.slice(i + 1).some((x) => x.kind === "action" && x.replaces === path)) items[i] = { ...it, madePicture: null };
    }
  // A question's status: answered when remembered or a reply follows it;
  // waiting when it is the open question of the running turn.
  let open: AskItem | null = null;
  for (let i = items.length - 1; i >= 0; i--) {
    const it = items[i];
    if (it.kind !== "ask") continue;
    const replied = items.slice(i + 1).some((x) => x.kind === "agent" || x.kind === "user");
    if (it.answers || replied) it.status = "answered";
    else if (o.live && i > lastUser && !open) {
      it.status = "waiting";
      open = it;
    }
  }
  if (o.optimistic) items.push({ kind: "user", key: o.optimistic.id, text: o.optimistic.text, localAttachments: [], localAssetReferences: [], at: o.optimistic.at, optimistic: true });
  return groupTurnSteps(items as (Exclude<ThreadItem, ActionItem | Grouped> | ActionItem)[], o.live);
}

// The open question of the running turn, if any.
export function openQuestion(items: readonly ThreadItem[]): AskItem | null {
  for (let i = items.length - 1; i >= 0; i--) {
    const it = items[i];
    if (it.kind === "ask" && it.status === "waiting") return it;
  }
  return null;
}

// The current step's title for the working line: the last running step.
export function runningStep(items: readonly ThreadItem[]): ActionItem | null {
  for (let i = items.length - 1; i >= 0; i--) {
    const it = items[i];
    if (it.kind === "action" && it.status === "running") return it;
    if (it.kind === "user") return null;
  }
  return null;
}
