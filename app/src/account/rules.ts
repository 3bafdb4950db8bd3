// The account's pure rules: guest refusal classes, the sign-in failure code
// and its sentence, and the account panel.
import { errorCode, errorText } from "../ipc/errors";
import { TEXT } from "../text/text";
import type { AccountIdentity, AccountStatus } from "../ipc/contracts/account";

export type GuestRefusalClass = "credential_store" | "network" | "limit" | "other";

const NETWORK_CODES = ["account_guest_request_failed", "account_request_failed", "account_session_unreachable"];

export function classifyGuestRefusal(text: string): { kind: GuestRefusalClass; code: string } {
  const colon = text.indexOf(":");
  const code = (colon === -1 ? text : text.slice(0, colon)).trim();
  const detail = colon === -1 ? "" : text.slice(colon + 1).trim();
  if (code === "account_guest_secret_store_failed" || code === "account_guest_secret_unreadable")
    return { kind: "credential_store", code };
  if (NETWORK_CODES.includes(code)) {
    return { kind: "network", code: /^[a-z0-9_]{1,40}$/.test(detail) ? `${code}.${detail}` : code };
  }
  if (code === "account_guest_http_429") return { kind: "limit", code };
  const http = /^(account_guest_http_|account_session_verify_http_)(\d{3})$/.exec(code);
  if (http && (http[2] === "408" || http[2] === "429" || http[2].startsWith("5"))) return { kind: "network", code };
  return { kind: "other", code };
}

const UNKNOWN = null;

// The failure's code when its first token reads as one, else unknown (null).
export function signInFailureCode(error: unknown): string | null {
  const token = /^[^:\s;]*/.exec(errorText(error))?.[0] ?? "";
  return /^[a-z][a-z0-9_]{2,63}$/.test(token) ? token : UNKNOWN;
}

// "account_sign_in_attempt_completing:<id>": the sign-in goes on in that attempt.
export function completingAttemptOf(error: unknown): string | null {
  const m = /^account_sign_in_attempt_completing:([A-Za-z0-9-]{1,64})$/.exec(errorText(error).trim());
  return m ? m[1] : null;
}

const UNREADABLE_ENDINGS = ["_response_invalid", "_expiry_invalid", "_binding_invalid", "_request_id_invalid", "_user_code_invalid", "_state_invalid", "_response_too_large"];

function keyringName(code: string): string {
  const m = /(gnome_keyring|kwallet|keychain|secret_service|keyring)/.exec(code);
  const raw = m ? m[1] : "keychain";
  const words: Record<string, string> = { gnome_keyring: "GNOME Keyring", kwallet: "KWallet", secret_service: "Secret Service" };
  return words[raw] ?? raw.charAt(0).toUpperCase() + raw.slice(1);
}

export function signInFailureSentence(code: string | null, browserTab = false): string {
  const f = TEXT.signIn.failures;
  const tab = TEXT.signIn.tab;
  if (code === null) return f.other;
  if (code === "credential_store_unavailable_linux") return f.keyring;
  if (code === "account_sign_in_timed_out" || code === "account_sign_in_request_gone") return browserTab ? tab.expired : f.expired;
  const http = /^account_sign_in_(start|status|exchange|confirm|guest_check)_http_(\d{3})$/.exec(code);
  if (http) return f.http(http[2]);
  if (code === "account_sign_in_status_refused") return f.statusRefused;
  if (/^account_sign_in_(start|status|status_poll|exchange|confirm|guest_check|client|status_client|confirm_client)_failed$/.test(code))
    return browserTab ? tab.unreachable : f.unreachable;
  if (code === "account_sign_in_browser_open_failed") return browserTab ? tab.browserOpen : f.browserOpen;
  if (code.startsWith("account_sign_in_loopback_")) return f.loopback;
  if (code.includes("keychain")) return f.keychain(keyringName(code));
  if (code === "account_sign_in_history_cleanup_failed") return f.historyCleanup;
  if (UNREADABLE_ENDINGS.some((e) => code.endsWith(e))) return f.unreadable;
  return f.other;
}

export type SessionPresentation = { kind: "authenticated" } | { kind: "account_session_expired"; email: string | null } | { kind: "signed_out" };

export type AccountPanel = { signedIn: boolean; guest: boolean; title: string; subtitle: string };

export function accountPanel(
  status: AccountStatus | null,
  identity: AccountIdentity | null,
  session: SessionPresentation,
): AccountPanel {
  const a = TEXT.account;
  if (!status?.authenticated) {
    if (session.kind === "account_session_expired")
      return { signedIn: false, guest: false, title: session.email ?? a.signedOut, subtitle: a.sessionExpired };
    return { signedIn: false, guest: false, title: a.signedOut, subtitle: a.signInToBuild };
  }
  if (identity?.guest) return { signedIn: true, guest: true, title: a.guestAccount, subtitle: a.notSavedYet };
  return {
    signedIn: true,
    guest: false,
    title: identity?.email ?? a.account,
    subtitle: status.unreadable ? a.statusUnavailable : a.signedIn,
  };
}

export function signOutFailureLine(error: unknown): string {
  const text = errorText(error);
  if (text.includes("account_sign_out_remote_revoke") || text.includes("account_sign_out_pending_revoke"))
    return TEXT.account.signOutRemote;
  if (text.includes("account_sign_out")) return TEXT.account.signOutFailed;
  if (!text.includes("_")) return text;
  return TEXT.account.signOutFailed;
}

// Campaigns that spend while nobody is signed in to pause them.
export function runningCampaignIds(campaigns: readonly { id: string; state: string }[]): string[] {
  return campaigns.filter((c) => c.state === "live").map((c) => c.id);
}

// The deletion goes only once the word is typed exactly (spaces aside).
export function deleteConfirmed(typed: string): boolean {
  return typed.trim() === "DELETE";
}

// A refused deletion: the refusal's own line after ": ", else the general
// sentence with the error's code to quote.
export function deleteRefusal(error: unknown): { line: string; code: string | null } {
  const text = errorText(error);
  const at = text.indexOf(": ");
  const rest = at === -1 ? "" : text.slice(at + 2).trim();
  if (rest !== "") return { line: rest, code: null };
  return { line: TEXT.account.deleteRefused, code: errorCode(error) };
}
