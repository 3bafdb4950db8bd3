// The reads the page's screens make, each with the validator the page
// applies to its answer. The window tests run them in the real window
// (through `window.__ZEMBROOK_PAGE_READERS__`, `__ZEMBROOK_CHAT_READERS__`
// and `__ZEMBROOK_PROJECT_READERS__`) so a program answer of another shape
// fails there; a command the program does not register yet answers
// "Command … not found" and is set apart. Of the first two tables none
// quits, installs, deletes or starts a turn; each only reads.
import type { CommandArgs, CommandName } from "../core";
import { normalizeAppSnapshot, normalizeChat } from "./snapshot";
import { readProjectCard } from "./projects";
import { readUpdateRequirement, readUpdateStatus } from "./update";
import { readCloseChoice, readEditorView, readGodotEngines, readLastOwnAi, readNewGamesFolder, readStorageMoveProgress, readStorageOverview } from "./settings";
import { fail, isRecord } from "./read";
import { readAccountModels, readClaudeStatus, readDirectorAccount, readDirectorAccountModels, readKeyConnected } from "./models";
import { readChangedFiles, readTurnChanges } from "./turnFiles";
import { readOperationId, readUndoStatus } from "./turn";
import { readContextUsage } from "../../chat/picker/models";
import { readPeek } from "../../chat/list/chatRows";
import { readBlenderCallActivity, readEditorBusy } from "./liveTurn";
import { readPickedPath } from "./settings";
import { readTemplateCatalogue, readTemplateProgress, templateRequest, type TemplateEntry } from "./templates";
import { PROJECT_RENDERERS, readCreatedChat } from "../../newProject/firstConversation";
import { TEXT } from "../../text/text";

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
  account_models: { args: {}, read: readAccountModels },
  claude_code_status: { args: {}, read: readClaudeStatus },
  director_account: { args: {}, read: readDirectorAccount },
  director_account_models: { args: {}, read: readDirectorAccountModels },
  connector_key_status: { args: { connector: "openai" }, read: readKeyConnected },
  editor_busy: { args: {}, read: readEditorBusy },
  blender_call_activity: { args: { folder: "/nowhere" }, read: readBlenderCallActivity },
  ui_choices_setting: { args: {}, read: (v) => (isRecord(v) ? v : fail("ui_choices_setting_contract_invalid", "ui_choices_setting")) },
};

// The chat screens' reads of one chat, by the chat's id: the window tests
// make a chat and call each once. The page reads some answers leniently
// (a usage it cannot read shows none); here an answer must be of the
// program's shape. The turn named is one the chat never had.
export const PROBE_TURN = "turn-never-run";
type ChatReader = { args: (chatId: string) => Record<string, unknown>; read: (v: unknown) => unknown };
export const CHAT_PAGE_READERS: Record<string, ChatReader> = {
  mint_director_operation_id: { args: () => ({}), read: readOperationId },
  app_snapshot: { args: (chatId) => ({ chatId }), read: normalizeAppSnapshot },
  chat_peek: { args: (chatId) => ({ chatId }), read: readPeek },
  chat_context_usage: { args: (chatId) => ({ chatId }), read: (v) => (v === null || readContextUsage(v) !== null ? v : fail("chat_context_usage_contract_invalid", "chat_context_usage")) },
  chat_turn_changes: { args: (chatId) => ({ chatId }), read: readTurnChanges },
  last_reply_undo_status: { args: (chatId) => ({ chatId }), read: readUndoStatus },
  turn_changed_files: { args: (chatId) => ({ chatId, turn: PROBE_TURN }), read: readChangedFiles },
  turn_file_versions: {
    args: (chatId) => ({ chatId, turn: PROBE_TURN, path: "res://main.gd" }),
    read: (v) =>
      isRecord(v) && [v.before, v.after].every((x) => x === null || typeof x === "string") ? v : fail("turn_file_versions_contract_invalid", "turn_file_versions"),
  },
};

// The chat records that making and renaming a chat answer with.
export const readChatRecord = normalizeChat;

// The commands that make projects and answer the file dialogs, each with the
// reader the page applies to its answer. Unlike the reads above they write:
// the window test gives them folders of its own and calls them in this
// order (the renderer is set on the project made in place; the template
// comes from the catalogue read just before).
export type ProjectProbeFolders = { parent: string; emptyFolder: string; template: TemplateEntry | null };
type ProjectReader<C extends CommandName> = { args: (f: ProjectProbeFolders) => CommandArgs<C>; read: (v: unknown) => unknown };
const pickedPath = (command: string) => (v: unknown) => (v === null || typeof v === "string" ? readPickedPath(v) : fail(`${command}_contract_invalid`, command));
const nothing = (command: string) => (v: unknown) => (v === null ? v : fail(`${command}_contract_invalid`, command));
// The renderer the program accepted.
const renderer = (v: unknown) => (PROJECT_RENDERERS.some((r) => r === v) ? v : fail("set_project_renderer_contract_invalid", "set_project_renderer"));
const probeTemplate = (f: ProjectProbeFolders): TemplateEntry => f.template ?? fail("templates_list_contract_invalid", "templates_list");

export const PROJECT_PAGE_READERS: { [C in CommandName]?: ProjectReader<C> } = {
  pick_folder: { args: (f) => ({ title: TEXT.newProject.chooseLocation, defaultPath: f.parent, canCreateDirectories: true }), read: pickedPath("pick_folder") },
  pick_file: { args: () => ({ title: TEXT.newProject.importFileTitle, filters: [[TEXT.newProject.importFilter, ["godot", "zip"]]] }), read: pickedPath("pick_file") },
  create_project_chat: { args: (f) => ({ title: "Probe Blank", parentFolderPath: f.parent, worldKind: "3d" }), read: readCreatedChat },
  create_project_chat_in_place: { args: (f) => ({ folderPath: f.emptyFolder, projectName: "Probe In Place", worldKind: null }), read: readCreatedChat },
  set_project_renderer: { args: (f) => ({ folderPath: f.emptyFolder, renderer: "gl_compatibility" }), read: renderer },
  templates_list: { args: () => ({}), read: readTemplateCatalogue },
  template_create_project_chat: { args: (f) => ({ template: templateRequest(probeTemplate(f)), title: "Probe Template", parentFolderPath: f.parent }), read: readCreatedChat },
  template_download_cancel: { args: (f) => ({ id: probeTemplate(f).id }), read: nothing("template_download_cancel") },
};

// The payload reader of the progress event the template flow sends.
export const PROJECT_EVENT_READERS = { "template-download-progress": readTemplateProgress };
