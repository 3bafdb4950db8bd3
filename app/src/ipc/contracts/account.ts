// Answers of the account commands.
import { fail, isRecord, trimmedOrNull } from "./read";

export type AccountStatus = { authenticated: boolean; unreadable: boolean };

export function readAccountStatus(v: unknown): AccountStatus {
  if (!isRecord(v) || typeof v.authenticated !== "boolean") fail("account_status_contract_invalid");
  return { authenticated: v.authenticated, unreadable: v.state === "unavailable" || v.state === "failed" };
}

export type SessionState = { status: AccountStatus; signedOutReason: "account_session_expired" | null };

export function readSessionState(v: unknown): SessionState {
  const code = "account_session_state_contract_invalid";
  if (!isRecord(v)) fail(code);
  if (v.signedOutReason !== null && v.signedOutReason !== "account_session_expired") fail(code);
  if (!isRecord(v.status) || typeof v.status.authenticated !== "boolean") fail(code);
  return { status: readAccountStatus(v.status), signedOutReason: v.signedOutReason };
}

export type AccountIdentity = {
  email: string | null;
  displayName: string | null;
  imageUrl: string | null;
  guest: boolean;
  unread: boolean;
};

export function readIdentity(v: unknown): AccountIdentity {
  if (!isRecord(v)) fail("account_identity_contract_invalid");
  const image = trimmedOrNull(v.imageUrl);
  return {
    email: trimmedOrNull(v.email),
    displayName: trimmedOrNull(v.displayName),
    imageUrl: image && /^https?:\/\//.test(image) ? image : null,
    guest: v.guest === true,
    unread: v.unread === true,
  };
}

export type GuestSession = { status: AccountStatus | null; created: boolean; firstRunArm: string | null };

export function readGuestSession(v: unknown): GuestSession {
  if (!isRecord(v) || typeof v.created !== "boolean") fail("guest_session_contract_invalid");
  let status: AccountStatus | null = null;
  if (isRecord(v.status) && typeof v.status.authenticated === "boolean") status = readAccountStatus(v.status);
  return { status, created: v.created, firstRunArm: typeof v.firstRunArm === "string" ? v.firstRunArm : null };
}

export type AttemptPhase = "awaitingBrowser" | "completing" | "signedIn" | "cancelled" | "failed";
const PHASES: readonly string[] = ["awaitingBrowser", "completing", "signedIn", "cancelled", "failed"];

export type SignInAttempt = {
  attemptId: string;
  phase: AttemptPhase;
  userCode: string | null;
  authorizeUrl: string | null;
  failureCode: string | null;
  failureDetail: string | null;
};

export function readSignInAttempt(v: unknown): SignInAttempt {
  const code = "account_sign_in_attempt_contract_invalid";
  if (!isRecord(v) || typeof v.attemptId !== "string" || v.attemptId === "") fail(code);
  if (typeof v.phase !== "string" || !PHASES.includes(v.phase)) fail(code);
  return {
    attemptId: v.attemptId,
    phase: v.phase as AttemptPhase,
    userCode: trimmedOrNull(v.userCode),
    authorizeUrl: trimmedOrNull(v.authorizeUrl),
    failureCode: trimmedOrNull(v.failureCode),
    failureDetail: trimmedOrNull(v.failureDetail),
  };
}

export type CancelDisposition = "accepted" | "notCancellable" | "alreadySettled" | "notFound";
const DISPOSITIONS: readonly string[] = ["accepted", "notCancellable", "alreadySettled", "notFound"];

export function readCancelReceipt(v: unknown): { attemptId: string; disposition: CancelDisposition } {
  const code = "account_sign_in_cancel_receipt_contract_invalid";
  if (!isRecord(v) || typeof v.attemptId !== "string" || v.attemptId === "") fail(code);
  if (typeof v.disposition !== "string" || !DISPOSITIONS.includes(v.disposition)) fail(code);
  return { attemptId: v.attemptId, disposition: v.disposition as CancelDisposition };
}

// The answer of `account_billing` {call: "account_delete"}: the page needs
// nothing from it but that the call succeeded; an answer that is neither
// empty nor a record is not the deletion's.
export function readAccountDeleted(v: unknown): void {
  if (v !== null && v !== undefined && !isRecord(v)) fail("account_delete_contract_invalid");
}
