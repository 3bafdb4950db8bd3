// The reads the page's screens make of commands the program registers, each
// with the validator the page applies to its answer. The window tests run
// them in the real window (through `window.__ZEMBROOK_PAGE_READERS__`) so a
// program answer of another shape fails there. None quits, installs or
// deletes; each only reads.
import type { CommandArgs, CommandName } from "../core";
import { normalizeAppSnapshot } from "./snapshot";
import { readProjectCard } from "./projects";
import { readUpdateRequirement, readUpdateStatus } from "./update";
import { readCloseChoice, readEditorView, readGodotEngines, readLastOwnAi, readNewGamesFolder, readStorageMoveProgress, readStorageOverview } from "./settings";
import { fail } from "./read";

type Reader<C extends CommandName> = { args: CommandArgs<C>; read: (v: unknown) => unknown };

const bool = (command: string) => (v: unknown) => (typeof v === "boolean" ? v : fail(`${command}_contract_invalid`, command));
const text = (command: string) => (v: unknown) => (typeof v === "string" ? v : fail(`${command}_contract_invalid`, command));
const list = (command: string) => (v: unknown): unknown[] => (Array.isArray(v) ? (v as unknown[]) : fail(`${command}_contract_invalid`, command));
// Readers that take any answer still ask for the kind the program sends.
const strictChoice = (command: string, read: (v: unknown) => string) => (v: unknown) => (typeof v === "string" ? read(v) : fail(`${command}_contract_invalid`, command));

export const PAGE_READERS: { [C in CommandName]?: Reader<C> } = {
  app_snapshot: { args: { chatId: null, chatsOnly: true }, read: normalizeAppSnapshot },
  local_update_status: { args: {}, read: (v) => readUpdateStatus(v) },
  update_requirement: { args: {}, read: readUpdateRequirement },
  read_project_card: { args: { folderPath: "/nowhere" }, read: readProjectCard },
  live_turn_chat_ids: { args: {}, read: list("live_turn_chat_ids") },
  default_project_parent_folder: { args: {}, read: text("default_project_parent_folder") },
  chat_sounds_setting: { args: {}, read: bool("chat_sounds_setting") },
  chat_notifications_setting: { args: {}, read: bool("chat_notifications_setting") },
  usage_data_setting: { args: {}, read: bool("usage_data_setting") },
  close_during_turn_setting: { args: {}, read: strictChoice("close_during_turn_setting", readCloseChoice) },
  editor_view_setting: { args: {}, read: strictChoice("editor_view_setting", readEditorView) },
  new_games_folder_setting: { args: {}, read: readNewGamesFolder },
  last_own_ai: { args: {}, read: readLastOwnAi },
  godot_engines: { args: {}, read: readGodotEngines },
  storage_overview: { args: { sizes: false }, read: readStorageOverview },
  storage_move_progress: { args: {}, read: (v) => (v === null || readStorageMoveProgress(v) !== null ? v : fail("storage_move_progress_contract_invalid", "storage_move_progress")) },
};
