// What an update press or check tells the person: the refusal sentences,
// the host's hand-off notice and the check notice. Pure.
import { TEXT } from "../text/text";
import { errorCode, errorText } from "../ipc/errors";
import type { UpdateStatus } from "../ipc/contracts/update";
import { deriveUpdateCard, type PressMode } from "./card";

// The operating system the program runs on, as far as updates care.
export type UpdateHost = "linux" | "mac" | "windows" | "unknown";

// Linux opens the download in the browser; elsewhere an installer runs.
export function pressMode(host: UpdateHost): PressMode {
  return host === "linux" ? "browser" : "installer";
}

// Where the program hands the update to the browser, the page says what to
// do next; on Windows the program restarts by itself.
export function handOffNotice(host: UpdateHost): string | null {
  if (host === "mac") return TEXT.updateCard.macHandOff;
  if (host === "linux") return TEXT.updateCard.linuxHandOff;
  return null;
}

const is = (code: string, name: string) => code === name || code.startsWith(`${name}.`);

// A failed press: info for nothing newer, else the sentence of a failure
// toast for "Update" (the code goes with it as its reference).
export function updateRefusal(error: unknown, status: UpdateStatus | null = null): { info: boolean; text: string } {
  const code = errorCode(error) ?? "";
  const T = TEXT.updateCard;
  if (code === "update_nothing_newer") return { info: true, text: T.nothingNewer };
  if (code.startsWith("update_editor_unsaved")) return { info: false, text: T.editorUnsaved };
  if (is(code, "update_editor_read_only_open")) return { info: false, text: T.editorReadOnlyOpen };
  if (is(code, "update_editor_unreachable")) return { info: false, text: T.editorUnreachable };
  if (code.startsWith("update_editor_")) return { info: false, text: T.editorUnconfirmed };
  if (status?.phase === "failed") {
    const card = deriveUpdateCard(status, "installer");
    if (card) return { info: false, text: card.title };
  }
  return { info: false, text: T.didntStart };
}

export type CheckNotice = { kind: "info" | "error"; title: string; message: string; reference: string | null } | null;

// What a check the person asked for says.
export function checkNotice(outcome: { status: UpdateStatus } | { error: unknown }, mode: PressMode): CheckNotice {
  const T = TEXT.updateCard;
  if ("error" in outcome) return { kind: "error", title: "", message: T.couldntReach, reference: errorText(outcome.error) };
  const s = outcome.status;
  const card = deriveUpdateCard(s, mode);
  if (s.phase === "available" && !s.restartRequired && card) return { kind: "info", title: card.title, message: card.sub, reference: null };
  if (s.phase === "idle") return { kind: "info", title: "", message: T.latest(s.currentVersion ?? ""), reference: null };
  if (s.phase === "authority_unavailable") return { kind: "info", title: "", message: T.noChecks, reference: null };
  if (s.phase === "failed") return { kind: "error", title: "", message: card?.title ?? T.couldntReach, reference: null };
  return null;
}

export const UPDATE_BUSY_RETRY_MS = 1500;
export const UPDATE_BUSY_TRIES = 12;

// The service answers this while it already checks or downloads.
export function isUpdateServiceBusy(error: unknown): boolean {
  return errorText(error).startsWith("update_service_busy");
}
