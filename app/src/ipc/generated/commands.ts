// generated; do not edit.
// The program's commands: one member of `Commands` per registered command,
// with its payload keys and its answer, and one declaration per record and
// enumeration they use. zembrook_page_types writes it from the command
// registry at every build of the program.

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

export interface AboutApp {
  version: string;
  commit: string | null;
  os: string | null;
}

export interface AgentBurstPayload {
  chat: string;
  folderPath: string | null;
  changedFiles: number;
}

export interface AppBroughtToFront {
  schemaVersion: string;
  shown: boolean;
}

export interface BridgeStatus {
  editorConnected: boolean;
  pageConnections: number;
  port: number;
}

export interface ChatRecord {
  id: string;
  title: string;
  folderPath: string;
  folderFilesystemIdentity: string;
  createdAt: string;
  updatedAt: string;
  appServerThreadId: string | null;
  projectIdentity: string | null;
  modelKey: string | null;
  reasoningEffort: string | null;
  permissionMode: string | null;
}

export interface ClockStatus {
  offsetS: number | null;
  wrong: boolean;
}

export interface CloseDuringTurnQuestion {
  variant: string;
  turns: number;
  chat: string | null;
  agents: number;
  notifies: boolean;
}

export interface DroppedFiles {
  files: string[];
  leftOut: number;
}

export interface EditorOpened {
  pid: number;
}

export interface EditorPageMessage {
  message: string;
}

export interface GodotRecentProject {
  folderPath: string;
  name: string | null;
  favorite: boolean;
  lastEditedMs: number | null;
}

export interface GodotRuntimeState {
  state: string;
  reason: string | null;
}

export interface LocalUpdateStatus {
  schemaVersion: string;
  authority: string;
  phase: string;
  currentVersion: string;
  targetVersion: string | null;
  operationId: string | null;
  packageVerified: boolean;
  inventoryVerified: boolean;
  installAuthorized: boolean;
  restartRequired: boolean;
  retainedAttemptCount: number;
  preparedAttemptCount: number;
  preparingStage: string | null;
  preparingPercent: number | null;
  downloadAttempts: number | null;
  downloadBytes: number | null;
  errorCode: string | null;
  heldBy: string | null;
}

export interface OpenProjectLink {
  src: string;
  creator: string | null;
}

export interface PickedUnityPackage {
  fromStore: boolean;
  path: string;
}

export interface ProjectCard {
  name: string | null;
  icon: string | null;
  engineSeries: string | null;
  lastEditedMs: number | null;
}

export interface ProjectEngineBackup {
  gitCleanTree: boolean;
  gitRepository: boolean;
}

export interface RequiredUpdateFetch {
  state: string;
  totalBytes: number | null;
  fetchedBytes: number | null;
  reason: string | null;
}

export interface StorageFreeAnswer {
  freedBytes: number;
  held: boolean;
}

export interface StorageMoveAnswer {
  path: string;
  leftover: string | null;
}

export interface StorageMoveProgress {
  location: string;
  copiedBytes: number;
  totalBytes: number;
}

export interface StorageOverview {
  locations: StorageUsageEntry[];
  freeableBytes: number | null;
  moving: StorageMoveProgress | null;
}

export interface StorageUsageEntry {
  id: string;
  path: string;
  bytes: number | null;
  movable: boolean;
  moved: boolean;
  yours: boolean;
}

export interface TabRunEnd {
  reason: string;
  code?: number | null;
}

export interface TabRunLine {
  text: string;
}

export interface TurnFileVersionsAnswer {
  before: string | null;
  after: string | null;
  unreadable?: string[];
}

export type UpdateCheckSource = "launch" | "foreground" | "while_open" | "menu" | "card" | "required";

export interface UpdateRequirement {
  runningVersion: string;
  minimumSupported: string;
  required: boolean;
  overridden: boolean;
}

export type UpdateTrigger = "button" | "required" | "dock";

export interface Commands {
  "about_app": { args: Record<string, never>; answer: AboutApp };
  "answer_close_during_turn": { args: { choice: string; dontAsk: boolean }; answer: null };
  "bridge_status": { args: Record<string, never>; answer: BridgeStatus };
  "bring_app_to_front": { args: Record<string, never>; answer: AppBroughtToFront };
  "browser_download_part": { args: { downloadId: string; index: number }; answer: null };
  "browser_download_prepare": { args: { chatId: string; kind: string }; answer: null };
  "browser_host": { args: Record<string, never>; answer: JsonValue };
  "browser_upload_part": { args: { chatId: string; uploadId: string; name: string; index: number; of: number; base64: string }; answer: null };
  "build_turn_waits": { args: { chatId: string }; answer: string[] };
  "cancel_folder_check": { args: { checkId: string }; answer: null };
  "chat_notifications_setting": { args: Record<string, never>; answer: boolean };
  "chat_sounds_setting": { args: Record<string, never>; answer: boolean };
  "check_local_update": { args: { source: UpdateCheckSource }; answer: LocalUpdateStatus };
  "claude_code_open_sign_in_page": { args: Record<string, never>; answer: null };
  "clock_status": { args: Record<string, never>; answer: ClockStatus };
  "close_during_turn_setting": { args: Record<string, never>; answer: string };
  "copy_project_for_engine": { args: { folderPath: string; checkId?: string | null }; answer: string };
  "delete_failed_unity_import": { args: { projectPath: string }; answer: null };
  "director_account_open_sign_in_page": { args: Record<string, never>; answer: null };
  "editor_open_scene": { args: { chatId: string }; answer: string | null };
  "expand_dropped_folders": { args: { paths: string[] }; answer: DroppedFiles };
  "godot_recent_projects": { args: Record<string, never>; answer: GodotRecentProject[] };
  "inspect_open_path": { args: { path: string }; answer: JsonValue };
  "install_local_update": { args: { trigger?: UpdateTrigger | null }; answer: LocalUpdateStatus };
  "install_update_via_installer": { args: { trigger?: UpdateTrigger | null }; answer: null };
  "last_own_ai": { args: Record<string, never>; answer: string | null };
  "live_turn_chat_ids": { args: Record<string, never>; answer: string[] };
  "local_models_open_windows_security": { args: Record<string, never>; answer: null };
  "local_update_status": { args: Record<string, never>; answer: LocalUpdateStatus };
  "mint_director_operation_id": { args: Record<string, never>; answer: string };
  "note_after_play": { args: { on: boolean }; answer: null };
  "note_window_shows_chat": { args: { shows: boolean }; answer: null };
  "nudge_sign_in_poll": { args: Record<string, never>; answer: null };
  "open_data_folder": { args: Record<string, never>; answer: null };
  "open_project_in_editor": { args: { chatId: string; confirmAdditions?: boolean | null }; answer: EditorOpened };
  "pick_unity_package": { args: Record<string, never>; answer: PickedUnityPackage | null };
  "play_page_progress": { args: { chatId: string }; answer: null };
  "project_engine_backup": { args: { folderPath: string }; answer: ProjectEngineBackup };
  "quit_app": { args: Record<string, never>; answer: null };
  "read_project_card": { args: { folderPath: string }; answer: ProjectCard | null };
  "read_web_play_pack": { args: { runId: number; index: number }; answer: null };
  "record_brief_world_kind": { args: { chatId: string; worldKind: string }; answer: string };
  "record_project_world_kind": { args: { folderPath: string; worldKind: string }; answer: string };
  "reinstall_current_version": { args: Record<string, never>; answer: null };
  "rename_chat": { args: { chatId: string; title: string }; answer: ChatRecord };
  "rename_project_config_name": { args: { folderPath: string; name: string }; answer: string };
  "repair_godot_runtime": { args: Record<string, never>; answer: GodotRuntimeState };
  "report_playtest_share_dialog": { args: { closed: boolean; step: string; error?: string | null; ms?: number | null }; answer: null };
  "report_screen_event": { args: { eventName: string; metadata: JsonValue }; answer: null };
  "required_update_fetch": { args: Record<string, never>; answer: RequiredUpdateFetch };
  "save_account_offer": { args: Record<string, never>; answer: string };
  "set_chat_archived": { args: { chatId: string; archived: boolean }; answer: null };
  "set_chat_notifications": { args: { on: boolean }; answer: boolean };
  "set_chat_pinned": { args: { chatId: string; pinned: boolean }; answer: null };
  "set_chat_sounds": { args: { on: boolean }; answer: boolean };
  "set_chat_turn_mode": { args: { chatId: string; mode: string }; answer: null };
  "set_close_during_turn": { args: { choice: string }; answer: string };
  "set_save_account_offer": { args: { offer: string }; answer: string };
  "set_ui_choice": { args: { name: string; value?: string | null }; answer: null };
  "set_usage_data": { args: { on: boolean }; answer: boolean };
  "show_editor": { args: Record<string, never>; answer: null };
  "storage_free_up_space": { args: Record<string, never>; answer: StorageFreeAnswer };
  "storage_move_location": { args: { id: string; folder: string }; answer: StorageMoveAnswer };
  "storage_move_progress": { args: Record<string, never>; answer: StorageMoveProgress | null };
  "storage_open_location": { args: { id: string }; answer: null };
  "storage_overview": { args: { sizes?: boolean | null }; answer: StorageOverview };
  "take_browser_handoff_link": { args: Record<string, never>; answer: string | null };
  "take_open_project_link": { args: Record<string, never>; answer: OpenProjectLink | null };
  "take_research_link": { args: Record<string, never>; answer: string | null };
  "take_update_reopen_chat": { args: Record<string, never>; answer: string | null };
  "tune_manifest": { args: { chatId: string }; answer: string | null };
  "turn_file_versions": { args: { chatId: string; turn: string; path: string }; answer: TurnFileVersionsAnswer };
  "turn_running": { args: Record<string, never>; answer: boolean };
  "ui_choices_setting": { args: Record<string, never>; answer: { [key: string]: string } };
  "unpack_project_zip": { args: { zipPath: string; checkId?: string | null }; answer: string };
  "update_requirement": { args: Record<string, never>; answer: UpdateRequirement };
  "upgrade_project_engine": { args: { folderPath: string }; answer: boolean };
  "usage_data_setting": { args: Record<string, never>; answer: boolean };
  "video_studio_open_video": { args: { path: string }; answer: null };
  "wake_playtest_notices": { args: Record<string, never>; answer: null };
  "web_play_output": { args: { runId: number; lines?: TabRunLine[] | null; started?: boolean | null; ended?: TabRunEnd | null }; answer: null };
  "write_first_open_thread": { args: { sessionId: string; thread: JsonValue }; answer: null };
}
