// The card under a failed turn: its title, body, tone, kind and actions,
// from the chat's failure card. Nothing for a cancelled turn: the stop
// card covers that.
import type { TurnFailureCard } from "../../controller/turns";
import { classifyLocalDirectorFailure, directorFailureSentence, directorFailureTitle, localDirectorLinuxSandboxRefusal, localDirectorProjectBusyChatId, localDirectorResendRefusal, localDirectorRetryAtUtc, DIRECTOR_MESSAGE_MAX_UTF8_BYTES, LINUX_USER_NAMESPACES_COMMAND, linuxAppArmorProfileCommand } from "../records/failures";
import { utf8Bytes } from "../composer/limits";
import { TEXT } from "../../text/text";

const W = TEXT.director.failure;
const C = TEXT.threadCards.failure;

export type FailureAction = "fix_with_zembrook" | "check_for_updates" | "try_again" | "compact" | "edit_message" | "copy_details" | "report" | "dismiss";
export type FailureCardView = {
  kind: "failed" | "engine-unreachable";
  tone: "attention" | "fault";
  title: string;
  body: string;
  kept: boolean;
  detail: string;
  commandLine: string | null;
  // The message "Fix with Zembrook" sends, when offered.
  fixMessage: string | null;
  actions: { id: FailureAction; label: string; disabledReason: string | null }[];
};

const ENGINE_UNREACHABLE = new Set([
  "local_director_spawn_failed", "local_director_stdin_missing", "local_director_stdout_missing", "local_director_stderr_missing", "local_director_pipe_drain_failed",
  "local_director_wait_failed", "local_director_write_failed", "local_director_write_timed_out", "local_director_response_incomplete", "local_director_visible_response_missing",
  "local_director_lifecycle_drain_timed_out",
]);

// Local-model failures whose fix is an update of the program; the other
// fixes (model settings, the Local models screen) live on screens this
// page does not have yet.
const LOCAL_UPDATE_FIX = new Set(["local_model_runtime_not_installed"]);
const OWN_KEY = /^local_director_(openrouter|openai|anthropic|deepseek)_(no_credit|key_invalid|key_unreadable)$/;
const OUT_OF_USAGE: Record<string, "claude" | "chatgpt"> = {
  local_director_claude_code_usage_limit: "claude",
  local_director_connected_account_usage_limit_reached: "chatgpt",
};
const DAY_MS = 86_400_000;
// An output line that names an error.
const ERROR_LINE = /\berror\b|\bfailed\b|exception/i;

// "N h M min" or "M min" until the reset, at least a minute.
export function usageCountdown(ms: number): string {
  const m = Math.max(1, Math.ceil(ms / 60_000));
  return m >= 60 ? C.countdownHours(Math.floor(m / 60), m % 60) : C.countdownMinutes(m);
}

export type LastFailedStep = { tool: string; output: string | null } | null;

// The run-errors message of "Fix with Zembrook", when the turn's last failed
// step was one of the program's own tools and its output names an error.
export function fixWithZembrookMessage(step: LastFailedStep): string | null {
  if (!step || !step.tool.startsWith("zembrook_") || !step.output) return null;
  const line = step.output.split("\n").map((l) => l.trim()).find((l) => l !== "" && ERROR_LINE.test(l));
  return line ? `${C.fixHead}\n\n\`\`\`\n${line}\n\`\`\`\n\n${C.fixTail}` : null;
}

export type OutcomeInputs = {
  chatTitle: (chatId: string) => string | null;
  turnRunning: boolean;
  appPath: string;
  now: number;
  lastFailedStep?: LastFailedStep;
  formatDate?: (ms: number) => string;
};

const defaultDate = (ms: number) => new Date(ms).toLocaleString(undefined, { weekday: "short", month: "short", day: "numeric", hour: "2-digit", minute: "2-digit", hour12: false });

export function describeThreadRunOutcome(card: TurnFailureCard, o: OutcomeInputs): FailureCardView | null {
  const cls = classifyLocalDirectorFailure(card.code);
  if (cls.cancelled) return null;
  const code = cls.code;
  let title = directorFailureTitle(card.code);
  let body = directorFailureSentence(card.code);
  let commandLine: string | null = null;
  let tone: FailureCardView["tone"] = code === "local_director_prompt_refused" || code === "local_director_chatgpt_unreachable" ? "attention" : "fault";
  let localFix: FailureAction | null = null;
  const busy = localDirectorProjectBusyChatId(card.code);
  const ownKey = OWN_KEY.exec(code);
  const usage = OUT_OF_USAGE[code];
  if (code === "local_director_chatgpt_signed_out") {
    tone = "attention";
    title = C.signedOutTitle;
    body = C.signedOutBody;
  } else if (code === "director_operation_project_busy") {
    title = W.busyTitle;
    const name = busy ? o.chatTitle(busy) : null;
    body = busy ? W.busyInChat(name ? `"${name}"` : W.anotherChat) : W.busyNoChat;
  } else if (code === "local_director_chat_too_long") title = W.contextFullTitle;
  else if (code === "local_director_own_key_request_too_large") title = C.tooLargeTitle;
  else if (Object.hasOwn(C.localTitles, code)) {
    title = C.localTitles[code];
    if (LOCAL_UPDATE_FIX.has(code)) localFix = "check_for_updates";
  } else if (ownKey) {
    const name = C.vendors[ownKey[1]];
    const kind = ownKey[2];
    title = kind === "no_credit" ? C.noCreditTitle(name) : kind === "key_invalid" ? C.keyInvalidTitle(name) : C.keyUnreadableTitle(name);
    body = kind === "no_credit" ? C.noCreditBody(name) : kind === "key_invalid" ? C.keyInvalidBody(name) : C.keyUnreadableBody(name);
  } else if (usage) {
    title = C.outOfUsageTitle(usage === "claude" ? C.claude : C.chatgpt);
    const at = localDirectorRetryAtUtc(card.code);
    const resetAt = at ? Date.parse(at) : NaN;
    const when = Number.isFinite(resetAt) ? (resetAt - o.now <= DAY_MS ? C.comesBackIn(usageCountdown(resetAt - o.now)) : C.comesBackOn((o.formatDate ?? defaultDate)(resetAt))) : null;
    body = [when, usage === "claude" ? C.claudeReset : C.chatgptReset].filter(Boolean).join(" ");
  } else if (body === W.writeBlocked) title = C.writeBlockedTitle;
  const sandbox = localDirectorLinuxSandboxRefusal(card.code);
  if (sandbox) {
    title = sandbox === "apparmor" ? W.apparmorTitle : W.userNamespacesTitle;
    body = W.sandboxBody;
    commandLine = sandbox === "apparmor" ? linuxAppArmorProfileCommand(o.appPath) : LINUX_USER_NAMESPACES_COMMAND;
  }
  const kept = cls.durableUserMessage && card.sent !== null;
  const actions: FailureCardView["actions"] = [];
  const fixMessage = fixWithZembrookMessage(o.lastFailedStep ?? null);
  if (fixMessage) actions.push({ id: "fix_with_zembrook", label: C.fixWithZembrook, disabledReason: o.turnRunning ? W.waitForTurn : null });
  if (localFix) actions.push({ id: localFix, label: C.checkForUpdates, disabledReason: null });
  const refusal = localDirectorResendRefusal(card.code);
  if (kept && refusal === "message") actions.push({ id: "edit_message", label: W.editMessage, disabledReason: null });
  if (kept && card.sent && refusal === null) {
    const over = utf8Bytes(card.sent.text.trim()) > DIRECTOR_MESSAGE_MAX_UTF8_BYTES;
    actions.push({
      id: code === "local_director_chat_too_long" ? "compact" : "try_again",
      label: code === "local_director_chat_too_long" ? W.compactAndContinue : W.tryAgain,
      disabledReason: o.turnRunning ? W.waitForTurn : over ? W.overCap(Math.round(DIRECTOR_MESSAGE_MAX_UTF8_BYTES / 1000)) : null,
    });
  }
  if (tone === "fault") actions.push({ id: "report", label: W.reportOnDiscord, disabledReason: null });
  actions.push({ id: "copy_details", label: W.copyDetails, disabledReason: null }, { id: "dismiss", label: W.dismiss, disabledReason: null });
  return { kind: ENGINE_UNREACHABLE.has(code) ? "engine-unreachable" : "failed", tone, title, body, kept, detail: card.code, commandLine, fixMessage, actions };
}
