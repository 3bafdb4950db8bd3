// Answers of the update commands.
import { fail, isRecord, isWhole } from "./read";

export type UpdatePhase =
  | "idle" | "checking" | "available" | "preparing" | "prepared" | "installing" | "restarting" | "failed" | "authority_unavailable";
const PHASES: readonly string[] = ["idle", "checking", "available", "preparing", "prepared", "installing", "restarting", "failed", "authority_unavailable"];

export type UpdateStatus = {
  // An unknown phase is kept as its text; the card shows nothing for it.
  phase: string;
  restartRequired: boolean;
  preparingStage: string | null;
  preparingPercent: number | null;
  downloadAttempts: number;
  downloadBytes: number | null;
  targetVersion: string | null;
  currentVersion: string | null;
  errorCode: string | null;
  heldBy: string | null;
};

const text = (v: unknown) => (typeof v === "string" ? v : null);
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : null);

// An answer without a text phase is refused; an unknown phase is kept (the
// card shows nothing for it).
export function readUpdateStatus(v: unknown, command = "local_update_status"): UpdateStatus {
  if (!isRecord(v) || typeof v.phase !== "string") fail(`${command}_contract_invalid`, command);
  return {
    phase: PHASES.includes(v.phase) ? (v.phase) : v.phase,
    restartRequired: v.restartRequired === true,
    preparingStage: text(v.preparingStage),
    preparingPercent: num(v.preparingPercent),
    downloadAttempts: num(v.downloadAttempts) ?? 0,
    downloadBytes: num(v.downloadBytes),
    targetVersion: text(v.targetVersion),
    currentVersion: text(v.currentVersion),
    errorCode: text(v.errorCode),
    heldBy: text(v.heldBy),
  };
}

export type UpdateRequirement = { runningVersion: string; minimumSupported: string; required: boolean; overridden: boolean };

export function readUpdateRequirement(v: unknown): UpdateRequirement {
  const code = "update_requirement_answer_invalid";
  if (!isRecord(v)) fail(code, "update_requirement");
  if (typeof v.runningVersion !== "string" || typeof v.minimumSupported !== "string") fail(code, "update_requirement");
  if (typeof v.required !== "boolean" || typeof v.overridden !== "boolean") fail(code, "update_requirement");
  return { runningVersion: v.runningVersion, minimumSupported: v.minimumSupported, required: v.required, overridden: v.overridden };
}

export type RequiredFetch = { state: "fetching" | "ready" | "held" | "unavailable"; totalBytes: number | null; fetchedBytes: number | null; reason: string | null };

export function readRequiredFetch(v: unknown): RequiredFetch {
  const code = "required_update_fetch_answer_invalid";
  if (!isRecord(v) || !["fetching", "ready", "held", "unavailable"].includes(v.state as string)) fail(code, "required_update_fetch");
  const state = v.state as RequiredFetch["state"];
  if (state !== "unavailable" && (!isWhole(v.totalBytes) || !isWhole(v.fetchedBytes))) fail(code, "required_update_fetch");
  return {
    state,
    totalBytes: isWhole(v.totalBytes) ? v.totalBytes : null,
    fetchedBytes: isWhole(v.fetchedBytes) ? v.fetchedBytes : null,
    reason: text(v.reason),
  };
}
