// Every failure text of a director turn, the page's own or the program's,
// is read here: its public code, whether the user's message stays in the
// chat, the busy-project case, and the sentence and title the screens show.
import { errorText } from "../../ipc/errors";
import { TEXT } from "../../text/text";

export const DIRECTOR_MESSAGE_MAX_UTF8_BYTES = 20000;
export const PROJECT_BUSY_PREFIX = "director_operation_project_busy;chat=";

const SENT = TEXT.failureSentences;
const W = TEXT.director.failure;

export type FailureClass = { code: string; durableUserMessage: boolean; cancelled: boolean };

// The text up to the first ";" or ":".
export function publicFailureCode(text: string): string {
  return /^[^;:]*/.exec(text.trim())?.[0] ?? "";
}

const PART = /^[a-z][a-z0-9_]{0,127}$/;

export function localDirectorDiagnosticParts(text: string): { publicCode: string; diagnosticCode: string; phase: string | null } | null {
  const m = /^([^;:]+);diagnostic=([^;]*)(?:;phase=([^;]*))?(?:;retryAt=[^;]*)?$/.exec(text.trim());
  if (!m) return null;
  if (!PART.test(m[2]) || (m[3] !== undefined && !PART.test(m[3]))) return null;
  return { publicCode: m[1], diagnosticCode: m[2], phase: m[3] ?? null };
}

export function localDirectorRetryAtUtc(text: string): string | null {
  const m = /;retryAt=(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)$/.exec(text.trim());
  return m ? m[1] : null;
}

export function isLocalDirectorProjectBusy(text: string): boolean {
  return localDirectorProjectBusyChatId(text) !== null;
}

export function localDirectorProjectBusyChatId(text: string): string | null {
  const t = text.trim();
  if (!t.startsWith(PROJECT_BUSY_PREFIX)) return null;
  const id = /^[A-Za-z0-9_-]+/.exec(t.slice(PROJECT_BUSY_PREFIX.length))?.[0];
  return id ? id : null;
}

function lookup(code: string): string | null {
  let c = code;
  for (;;) {
    if (Object.hasOwn(SENT, c)) return SENT[c];
    // A selected asset's codes have a sentence per kind ("asset_reference_"
    // and the kind's word), else the family's; the Asset Browser's codes
    // ("asset_library_…") share one.
    const kind = /^asset_reference_([a-z]+)/.exec(c)?.[1];
    if (kind && Object.hasOwn(SENT, `asset_reference_${kind}`)) return SENT[`asset_reference_${kind}`];
    for (const family of ["asset_reference", "asset_library"]) if (c.startsWith(`${family}_`)) return SENT[family];
    const dot = c.lastIndexOf(".");
    if (dot < 0) return null;
    c = c.slice(0, dot);
  }
}

function isKeptCode(code: string): boolean {
  if (code.startsWith("director_attachment_") || code.startsWith("asset_")) return false;
  if (code === "local_director_install_incomplete" || code === "account_session_unreachable") return false;
  return lookup(code) !== null;
}

export function classifyLocalDirectorFailure(error: unknown): FailureClass {
  const text = typeof error === "string" ? error : errorText(error);
  const code = publicFailureCode(text);
  if (code === "local_director_cancelled") return { code, durableUserMessage: true, cancelled: true };
  if (code === "local_director_turn_interrupted" || code === "local_director_turn_panicked") return { code, durableUserMessage: true, cancelled: false };
  return { code, durableUserMessage: isKeptCode(code), cancelled: false };
}

function unavailableSentence(text: string): string | null {
  const parts = localDirectorDiagnosticParts(text);
  if (!parts) return null;
  const d = parts.diagnosticCode;
  if (parts.publicCode === "local_director_unavailable") {
    if (d.startsWith("provider_token_renewal_fetch_") || d === "provider_token_renewal_response_invalid") return W.renewal;
    const storage = /^codex_app_server_storage_(unsafe|cleanup_failed)(?:_after_.*?(?:errno_([a-z0-9_]+))?)?$/.exec(d);
    if (storage) {
      if (storage[2]?.startsWith("eperm")) return W.writeBlocked;
      return storage[1] === "unsafe" ? W.storageUnsafe : W.storageFailed;
    }
    if (/_unavailable_(timeout|fetch_[a-z0-9_]+)$/.test(d)) return W.unreachable;
    if (["validating_input", "fetching_instructions", "starting_app_server", "binding_thread"].includes(parts.phase ?? "")) return W.notReady;
  }
  if ((parts.publicCode === "local_director_unavailable" || parts.publicCode === "local_director_authorization_lost") && (d === "message_binding_mismatch" || d === "user_history_invalid"))
    return W.mismatch;
  return null;
}

export function directorFailureSentenceIfKnown(text: string): string | null {
  return unavailableSentence(text) ?? lookup(publicFailureCode(text));
}

export function directorFailureSentence(text: string): string {
  return directorFailureSentenceIfKnown(text) ?? SENT.local_director_unavailable;
}

export function directorFailureTitle(text: string): string {
  const code = publicFailureCode(text);
  if (code === "local_director_prompt_refused") return W.titles.refused;
  if (code === "local_director_chatgpt_unreachable") return W.titles.chatgptUnreachable;
  if (code.startsWith("local_director_claude_code_")) return W.titles.claudeCode;
  if (code.startsWith("local_director_chatgpt_")) return W.titles.chatgpt;
  return W.titles.other;
}

// "message" when the message must change, "model" when the model must.
export function localDirectorResendRefusal(text: string): "message" | "model" | null {
  const code = publicFailureCode(text);
  if (["local_director_prompt_refused", "local_director_anthropic_refused", "local_director_message_too_large"].includes(code)) return "message";
  if (
    ["local_director_local_model_template_unsupported", "local_director_local_model_too_slow", "local_director_own_key_request_too_large", "local_director_chatgpt_codex_not_included"].includes(code)
  )
    return "model";
  return null;
}

export function directorChatErrorCopy(text: string, messageBytes: number): { title: string; detail: string; line: string } {
  if (publicFailureCode(text) === "director_message_invalid" && messageBytes > DIRECTOR_MESSAGE_MAX_UTF8_BYTES) return { title: W.tooLong, detail: W.tooLong, line: W.tooLong };
  const sentence = directorFailureSentence(text);
  return { title: directorFailureTitle(text), detail: sentence, line: sentence };
}

export function localDirectorLinuxSandboxRefusal(text: string): "apparmor" | "disabled" | null {
  const d = localDirectorDiagnosticParts(text)?.diagnosticCode ?? "";
  if (d.startsWith("codex_app_server_linux_sandbox_apparmor_userns")) return "apparmor";
  if (d.startsWith("codex_app_server_linux_sandbox_userns_disabled")) return "disabled";
  return null;
}

// POSIX single quotes: the path stays one word whatever it holds.
export function shellQuote(text: string): string {
  return `'${text.replace(/'/g, `'\\''`)}'`;
}

export const LINUX_USER_NAMESPACES_COMMAND = "sudo sysctl -w user.max_user_namespaces=28633 kernel.unprivileged_userns_clone=1";

// The AppArmor profile line for the program at `appPath`. The page only
// shows and copies it; the path is quoted so a name with blanks, quotes or
// shell marks stays one word.
export function linuxAppArmorProfileCommand(appPath: string): string {
  const profile = `abi <abi/4.0>,\ninclude <tunables/global>\nprofile zembrook ${JSON.stringify(appPath)} flags=(unconfined) {\n  userns,\n}\n`;
  return `printf '%s' ${shellQuote(profile)} | sudo tee /etc/apparmor.d/zembrook >/dev/null && sudo apparmor_parser -r /etc/apparmor.d/zembrook`;
}
export const LINUX_APPARMOR_PROFILE_COMMAND = linuxAppArmorProfileCommand;
