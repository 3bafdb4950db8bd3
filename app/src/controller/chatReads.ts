// Reads and writes of the chat screen that are not turns and not the
// controller's: what the model picker knows, the continued chat's title,
// pins, archives and checked deletion. Every answer goes through its
// validator; the screen never calls the program itself.
import type { LocalSync } from "../ipc/localSync";
import { readAccountModels, readClaudeStatus, readDirectorAccount, readDirectorAccountModels, readKeyConnected } from "../ipc/contracts/models";
import { readRevertedFile, type RevertedFile } from "../ipc/contracts/turnFiles";
import { CommandError } from "../ipc/errors";
import { isRecord } from "../ipc/contracts/read";
import { chatIdOf, CHAT_TITLE_MAX_LENGTH, type DirectorTurns } from "./turns";
import { KEY_VENDORS, type KeyVendor, type PickerWorld } from "../chat/picker/models";

export { CHAT_TITLE_MAX_LENGTH };

const orNull = <T>(p: Promise<T>): Promise<T | null> => p.then(
  (v) => v,
  () => null,
);

// What the picker shows; a part whose read fails stays unknown (null).
export async function readPickerWorld(sync: LocalSync): Promise<PickerWorld> {
  const [catalogue, claude, account, keys] = await Promise.all([
    orNull(sync.invoke("account_models").then(readAccountModels)),
    orNull(sync.invoke("claude_code_status").then(readClaudeStatus)),
    orNull(sync.invoke("director_account").then(readDirectorAccount)),
    Promise.all(KEY_VENDORS.map((connector) => orNull(sync.invoke("connector_key_status", { connector }).then(readKeyConnected)))),
  ]);
  const models = account?.connected ? await orNull(sync.invoke("director_account_models").then(readDirectorAccountModels)) : null;
  const known = keys.some((k) => k !== null);
  return {
    catalogue: catalogue ?? [],
    claude,
    chatgpt: account ? { connected: account.connected, selectedModelId: account.selectedModelId, models: models ?? [] } : null,
    keys: known ? (Object.fromEntries(KEY_VENDORS.map((v, i) => [v, keys[i] === true])) as Record<KeyVendor, boolean>) : null,
    local: [],
  };
}

export function revertedFile(v: unknown): RevertedFile {
  return readRevertedFile(v);
}

// "<title> (continued)" kept within the title limit by cutting the title.
export function continuedTitle(title: string, words: (t: string) => string): string {
  const base = title.trim() || "";
  const full = words(base);
  const over = Array.from(full).length - CHAT_TITLE_MAX_LENGTH;
  if (over <= 0) return full;
  const chars = Array.from(base);
  return words(chars.slice(0, Math.max(1, chars.length - over)).join("").trimEnd());
}

export async function setChatPinned(sync: LocalSync, chatId: string, pinned: boolean): Promise<void> {
  await sync.invoke("set_chat_pinned", { chatId, pinned });
}

export async function setChatArchived(sync: LocalSync, chatId: string, archived: boolean): Promise<void> {
  await sync.invoke("set_chat_archived", { chatId, archived });
}

// The deletion must name exactly the chats asked for, in order.
export function readDeleteAnswer(v: unknown, chatIds: readonly string[]): { historyCleanup: "complete" | "pending" } {
  const ok =
    isRecord(v) &&
    v.schemaVersion === "zembrook.localChatDelete.v1" &&
    Array.isArray(v.deletedChatIds) &&
    v.deletedChatIds.length > 0 &&
    new Set(v.deletedChatIds).size === v.deletedChatIds.length &&
    v.deletedChatIds.every((id, i) => typeof id === "string" && id.startsWith("chat_") && id === chatIds[i]) &&
    v.deletedChatIds.length === chatIds.length &&
    (v.historyCleanup === "complete" || v.historyCleanup === "pending");
  if (!ok) throw new CommandError("delete_chats", "chat_delete_contract_invalid");
  return { historyCleanup: (v as { historyCleanup: "complete" | "pending" }).historyCleanup };
}

// Checks the selection, stops their turns, deletes, and forgets them.
export async function deleteChats(turns: DirectorTurns, sessionIds: readonly string[]): Promise<void> {
  await turns.beforeChatsDeleted(sessionIds);
  const chatIds = sessionIds.map(chatIdOf);
  readDeleteAnswer(await turns.sync.invoke("delete_chats", { chatIds }), chatIds);
}

