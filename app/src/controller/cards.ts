// The cards a settled turn leaves above a chat's composer, as plain rules:
// which cards a turn result publishes, the change-reach notice, what the
// editor's game bar offers as "Next", and the undo of the director's last
// code change read from its journal.
import type { LaunchStep, NextStep, TurnResult } from "../ipc/contracts/turn";
import { isRecord } from "../ipc/contracts/read";
import { briefFromTurnResult, type Brief } from "../chat/cards/brief";
import { TEXT } from "../text/text";
import type { MotionCaptureOffer } from "../ipc/contracts/motionCapture";

export type NextStepsCard = { sessionId: string; steps: readonly NextStep[]; source: "ai" };
export type LaunchStepCard = LaunchStep & { sessionId: string };
export type BriefCard = { sessionId: string; source: "card" | "floor"; brief: Brief | null; goPointed?: boolean };
export type BuildReadyCard = { id: number; sessionId: string; tryFirst: string | null; playWhenDone: TurnResult["playWhenDone"]; played: boolean; pressed: boolean; autoOpening: boolean };
export type DirectorNotice = { kind: "change_did_not_reach_game"; sessionId: string; title: string; message: string; actionLabel: string };

// One chat's cards. `launchHeard` (launch facts heard this turn) and the
// motion-capture offer are filled by features that come later.
export type ChatCards = {
  nextStepsCard: NextStepsCard | null;
  launchStep: LaunchStepCard | null;
  briefCard: BriefCard | null;
  buildReady: BuildReadyCard | null;
  directorNotice: DirectorNotice | null;
  motionCaptureOffer: MotionCaptureOffer | null;
  launchHeard: unknown;
};

export const NO_CARDS: ChatCards = Object.freeze({ nextStepsCard: null, launchStep: null, briefCard: null, buildReady: null, directorNotice: null, motionCaptureOffer: null, launchHeard: null });

// The brief as the card compares it: the same brief is not published twice.
export const briefKey = (b: Brief) => JSON.stringify(b);

export type PublishContext = {
  sessionId: string;
  // The next build-ready card's id.
  nextId: number;
  unbuilt: boolean;
  asking: boolean;
  // Briefs published or answered before, by `briefKey`.
  seenBriefs: ReadonlySet<string>;
  // Whether this build would open itself (auto play, run after turn, the
  // chat active and the user not typing).
  autoOpen: boolean;
  // Whether the chat's game is running now.
  gameRunning: boolean;
};

export function changeReachNotice(sessionId: string, reach: TurnResult["changeReach"]): DirectorNotice | null {
  const S = TEXT.director.sending;
  if (reach === "missed") return { kind: "change_did_not_reach_game", sessionId, title: S.missedTitle, message: S.missedBody, actionLabel: S.reloadAction };
  if (reach === "partial") return { kind: "change_did_not_reach_game", sessionId, title: S.partialTitle, message: S.partialBody, actionLabel: S.reloadAction };
  return null;
}

// The cards after a turn result; `brief` is the brief newly published, if any.
export function cardsAfterResult(prev: ChatCards, result: TurnResult, ctx: PublishContext): { cards: ChatCards; brief: Brief | null } {
  const { sessionId } = ctx;
  const cards: ChatCards = { ...prev };
  const notice = ctx.gameRunning ? changeReachNotice(sessionId, result.changeReach) : null;
  if (notice) cards.directorNotice = notice;
  const built = result.playWhenDone !== null || result.nextSteps !== null;
  if (built)
    cards.buildReady = { id: ctx.nextId, sessionId, tryFirst: result.playWhenDone?.tryFirst ?? null, playWhenDone: result.playWhenDone, played: false, pressed: false, autoOpening: result.playWhenDone !== null && ctx.autoOpen };
  if (result.nextSteps) cards.nextStepsCard = { sessionId, steps: result.nextSteps, source: "ai" };
  if (result.launchStep) cards.launchStep = { ...result.launchStep, sessionId };
  let published: Brief | null = null;
  if (result.playWhenDone === null) {
    const brief = briefFromTurnResult(result.brief);
    if (brief) {
      if (!ctx.seenBriefs.has(briefKey(brief))) {
        cards.briefCard = { sessionId, source: "card", brief };
        published = brief;
      }
    } else if (ctx.unbuilt && !ctx.asking && !built) cards.briefCard = { sessionId, source: "floor", brief: null };
  }
  return { cards, brief: published };
}

export type GameNext = { chatId: string; step: string; source: string; working: boolean; afterPlay: boolean };

// What "Next" in the editor's game bar offers: Go while a brief waits on an
// unbuilt game, else the first next step that is not a publishing step.
export function gameNextOffer(chatId: string, cards: ChatCards, unbuilt: boolean, working: boolean, afterPlay: boolean): GameNext {
  if (cards.briefCard && unbuilt) return { chatId, step: "Go", source: "brief", working, afterPlay };
  const step = cards.nextStepsCard?.steps.find((s) => s.publishKind === null);
  return { chatId, step: step?.label ?? "", source: step ? cards.nextStepsCard!.source : "", working, afterPlay };
}

export const sameGameNext = (a: GameNext | null, b: GameNext) => a !== null && a.chatId === b.chatId && a.step === b.step && a.source === b.source && a.working === b.working && a.afterPlay === b.afterPlay;

// ---- the director's code journal --------------------------------------------------

export const DIRECTOR_CODE_SCHEMA = "zembrook.directorCodeChange.v1";

export type CodeChange = { changeId: string; path: string; sourceBefore: string; sourceAfter: string | null; atUnixMs: number | null };
export type CodeUndoPlan = { ok: true; change: CodeChange; relativePath: string } | { ok: false; reason: string; detail?: string };

// "res://a/./b.gd" → "a/b.gd"; null for a path that could leave the project.
export function projectRelativePath(path: string): string | null {
  const rest = path.startsWith("res://") ? path.slice("res://".length) : path;
  if (rest.includes(":") || rest.includes("\0")) return null;
  const parts = rest.split(/[\\/]/).filter((p) => p !== "" && p !== ".");
  if (parts.some((p) => p === "..")) return null;
  return parts.length ? parts.join("/") : null;
}

// The journal's answer {recorded, document} to the change to revert.
export function planCodeUndo(answer: unknown): CodeUndoPlan {
  const W = TEXT.turnCards.codeUndo;
  const recorded = isRecord(answer) && answer.recorded === true;
  const doc = isRecord(answer) ? answer.document : undefined;
  if (recorded && (doc === undefined || doc === null)) return { ok: false, reason: "director_code_journal_unreadable" };
  if (!isRecord(doc)) return { ok: false, reason: "director_code_journal_empty", detail: W.empty };
  if (doc.schemaVersion !== DIRECTOR_CODE_SCHEMA) return { ok: false, reason: "director_code_journal_schema_unknown", detail: W.schemaUnknown };
  const changes: CodeChange[] = [];
  for (const c of Array.isArray(doc.changes) ? doc.changes : []) {
    if (!isRecord(c) || typeof c.changeId !== "string" || c.changeId === "" || typeof c.path !== "string" || c.path === "" || typeof c.sourceBefore !== "string") continue;
    changes.push({
      changeId: c.changeId,
      path: c.path,
      sourceBefore: c.sourceBefore,
      sourceAfter: typeof c.sourceAfter === "string" ? c.sourceAfter : null,
      atUnixMs: typeof c.atUnixMs === "number" && Number.isFinite(c.atUnixMs) ? c.atUnixMs : null,
    });
  }
  const last = changes.at(-1);
  if (!last) return { ok: false, reason: "director_code_journal_empty", detail: W.empty };
  const relativePath = projectRelativePath(last.path);
  if (relativePath === null) return { ok: false, reason: "director_code_path_outside_project", detail: W.outside(last.path) };
  return { ok: true, change: last, relativePath };
}
