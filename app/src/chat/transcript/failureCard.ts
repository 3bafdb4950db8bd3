// The card under a failed turn: its title, body, tone, kind and actions,
// from the chat's failure card. Nothing for a cancelled turn: the stop
// card covers that.
import type { TurnFailureCard } from "../../controller/turns";
import { classifyLocalDirectorFailure, directorFailureSentence, directorFailureTitle, localDirectorLinuxSandboxRefusal, localDirectorProjectBusyChatId, localDirectorResendRefusal, DIRECTOR_MESSAGE_MAX_UTF8_BYTES, LINUX_USER_NAMESPACES_COMMAND, linuxAppArmorProfileCommand } from "../records/failures";
import { utf8Bytes } from "../composer/limits";
import { TEXT } from "../../text/text";

const W = TEXT.director.failure;

export type FailureAction = "try_again" | "compact" | "edit_message" | "copy_details" | "report" | "dismiss";
export type FailureCardView = {
  kind: "failed" | "engine-unreachable";
  tone: "attention" | "fault";
  title: string;
  body: string;
  kept: boolean;
  detail: string;
  commandLine: string | null;
  actions: { id: FailureAction; label: string; disabledReason: string | null }[];
};

const ENGINE_UNREACHABLE = new Set([
  "local_director_spawn_failed", "local_director_stdin_missing", "local_director_stdout_missing", "local_director_stderr_missing", "local_director_pipe_drain_failed",
  "local_director_wait_failed", "local_director_write_failed", "local_director_write_timed_out", "local_director_response_incomplete", "local_director_visible_response_missing",
  "local_director_lifecycle_drain_timed_out",
]);

export function describeThreadRunOutcome(card: TurnFailureCard, o: { chatTitle: (chatId: string) => string | null; turnRunning: boolean; appPath: string }): FailureCardView | null {
  const cls = classifyLocalDirectorFailure(card.code);
  if (cls.cancelled) return null;
  const code = cls.code;
  let title = directorFailureTitle(card.code);
  let body = directorFailureSentence(card.code);
  let commandLine: string | null = null;
  const busy = localDirectorProjectBusyChatId(card.code);
  if (code === "director_operation_project_busy") {
    title = W.busyTitle;
    const name = busy ? o.chatTitle(busy) : null;
    body = busy ? W.busyInChat(name ? `"${name}"` : W.anotherChat) : W.busyNoChat;
  } else if (code === "local_director_chat_too_long") title = W.contextFullTitle;
  const sandbox = localDirectorLinuxSandboxRefusal(card.code);
  if (sandbox) {
    title = sandbox === "apparmor" ? W.apparmorTitle : W.userNamespacesTitle;
    body = W.sandboxBody;
    commandLine = sandbox === "apparmor" ? linuxAppArmorProfileCommand(o.appPath) : LINUX_USER_NAMESPACES_COMMAND;
  }
  const tone = code === "local_director_prompt_refused" || code === "local_director_chatgpt_unreachable" ? "attention" : "fault";
  const actions: FailureCardView["actions"] = [];
  const refusal = localDirectorResendRefusal(card.code);
  if (cls.durableUserMessage && card.sent && refusal === "message") actions.push({ id: "edit_message", label: W.editMessage, disabledReason: null });
  if (cls.durableUserMessage && card.sent && refusal === null) {
    const over = utf8Bytes(card.sent.text.trim()) > DIRECTOR_MESSAGE_MAX_UTF8_BYTES;
    actions.push({
      id: code === "local_director_chat_too_long" ? "compact" : "try_again",
      label: code === "local_director_chat_too_long" ? W.compactAndContinue : W.tryAgain,
      disabledReason: o.turnRunning ? W.waitForTurn : over ? W.overCap(Math.round(DIRECTOR_MESSAGE_MAX_UTF8_BYTES / 1000)) : null,
    });
  }
  if (tone === "fault") actions.push({ id: "report", label: W.reportOnDiscord, disabledReason: null });
  actions.push({ id: "copy_details", label: W.copyDetails, disabledReason: null }, { id: "dismiss", label: W.dismiss, disabledReason: null });
  return { kind: ENGINE_UNREACHABLE.has(code) ? "engine-unreachable" : "failed", tone, title, body, kept: cls.durableUserMessage && card.sent !== null, detail: card.code, commandLine, actions };
}
