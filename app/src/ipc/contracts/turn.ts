// The answers of the director-turn commands: the operation id, the turn
// result, the cancel answer and the stored turn result.
import { fail, isRecord } from "./read";

const OPERATION_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

export function isOperationId(v: unknown): v is string {
  return typeof v === "string" && OPERATION_ID.test(v);
}

export function readOperationId(v: unknown): string {
  if (!isOperationId(v)) fail("director_operation_id_invalid", "mint_director_operation_id");
  return v;
}

export type NextStep = { label: string; detail: string | null; publishKind: string | null };
export type LaunchStep = { kind: string; why: string; request: string };
export type TurnResult = {
  assistantText: string;
  playWhenDone: { tryFirst: string | null } | null;
  nextSteps: NextStep[] | null;
  launchStep: LaunchStep | null;
  brief: unknown;
  changeReach: "missed" | "partial" | "reached";
  projectFindingsAdded: string | null;
  videoRetry: unknown;
  scriptsUnloadable: string[];
  assetCopyPending: boolean;
};

const KIND = /^[a-z][a-z0-9_]{1,31}$/;

function readNextSteps(v: unknown): NextStep[] | null {
  if (!Array.isArray(v) || v.length < 1 || v.length > 3) return null;
  let kindTaken = false;
  const out: NextStep[] = [];
  for (const s of v) {
    if (!isRecord(s) || typeof s.label !== "string" || s.label.trim() === "") return null;
    let publishKind: string | null = null;
    if (!kindTaken && typeof s.publishKind === "string") {
      kindTaken = true;
      if (KIND.test(s.publishKind)) publishKind = s.publishKind;
    }
    out.push({ label: s.label.trim(), detail: typeof s.detail === "string" ? s.detail : null, publishKind });
  }
  return out;
}

// Fields the controller reads; anything else of the answer stays unread.
export function normalizeTurnResult(v: unknown): TurnResult {
  const r = isRecord(v) ? v : {};
  const pwd = isRecord(r.playWhenDone) ? r.playWhenDone : null;
  const tryFirst = pwd && typeof pwd.tryFirst === "string" && !/[\r\n]/.test(pwd.tryFirst) && Array.from(pwd.tryFirst).length <= 240 ? pwd.tryFirst : null;
  const ls = r.launchStep;
  const launchStep =
    isRecord(ls) && typeof ls.kind === "string" && KIND.test(ls.kind) && typeof ls.why === "string" && ls.why.trim() !== "" && typeof ls.request === "string" && ls.request.trim() !== ""
      ? { kind: ls.kind, why: ls.why, request: ls.request }
      : null;
  const stage = isRecord(r.stageResult) ? r.stageResult : null;
  return {
    assistantText: typeof r.assistantText === "string" ? r.assistantText : "",
    playWhenDone: pwd ? { tryFirst } : null,
    nextSteps: readNextSteps(r.nextSteps),
    launchStep,
    brief: r.brief ?? null,
    changeReach: r.changeReach === "missed" || r.changeReach === "partial" ? r.changeReach : "reached",
    projectFindingsAdded: typeof r.projectFindingsAdded === "string" && r.projectFindingsAdded !== "" ? r.projectFindingsAdded : null,
    videoRetry: r.videoRetry ?? null,
    scriptsUnloadable: Array.isArray(r.scriptsUnloadable) ? r.scriptsUnloadable.filter((x): x is string => typeof x === "string" && x !== "") : [],
    assetCopyPending: stage?.ok === true && isRecord(stage.assetLibrary) && stage.assetLibrary.pending === true,
  };
}

// The cancel must echo the operation with "cancelled" or "completed".
export function readCancelAnswer(v: unknown, operationId: string): "cancelled" | "completed" {
  if (!isRecord(v) || v.operationId !== operationId || (v.state !== "cancelled" && v.state !== "completed")) fail("director_cancel_contract_invalid", "cancel_director_turn");
  return v.state;
}

export type StoredTurnResult = { operationId: string; result: TurnResult | null; failure: { code: string; message: string } | null };

// None when the answer names no operation or carries neither part.
export function readStoredTurnResult(v: unknown): StoredTurnResult | null {
  if (!isRecord(v) || typeof v.operationId !== "string" || v.operationId === "") return null;
  const failure = isRecord(v.failure) && typeof v.failure.code === "string" ? { code: v.failure.code, message: typeof v.failure.message === "string" ? v.failure.message : "" } : null;
  const result = isRecord(v.result) ? normalizeTurnResult(v.result) : null;
  if (!failure && !result) return null;
  return { operationId: v.operationId, result, failure };
}

export function readRestoreCount(v: unknown): number {
  if (!isRecord(v) || !Array.isArray(v.restored) || !Array.isArray(v.removed)) fail("restore_checkpoint_contract_invalid", "restore_checkpoint");
  return v.restored.length + v.removed.length;
}

// `changes` and `redo`, 0 when absent.
export function readUndoStatus(v: unknown): { changes: number; redo: number } {
  const r = isRecord(v) ? v : {};
  const n = (x: unknown) => (typeof x === "number" && Number.isInteger(x) && x >= 0 ? x : 0);
  return { changes: n(r.changes), redo: n(r.redo) };
}
