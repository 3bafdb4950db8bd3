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

export interface AppSnapshot {
  schemaVersion: number;
  version: string;
  chats: ChatRecord[];
  activeChat: ChatRecord | null;
  messages: ChatMessage[];
  authenticated: boolean;
  activeChatFolderStatus: string | null;
  activeChatCapability: string | null;
  activeChatRepairable: boolean | null;
  activeChatPlayable: boolean | null;
  activeChatUnbuilt: boolean | null;
  activeChatDirectorEnabled: boolean | null;
  assetRights: AssetRights;
  activeProjectRead: boolean;
  readSteps: { [key: string]: number };
  hostMode: string;
  hostChatId: string | null;
  chatHost: string | null;
  activeChatLiveOperationId: string | null;
  activeChatSetAside: JsonValue[];
  ownAiUsage: OwnAiUsage;
  chatTurnFailures: ChatTurnFailure[];
  chatLastAskedAt: { [key: string]: string };
  chatPinnedAt: { [key: string]: string };
  chatArchivedAt: { [key: string]: string };
  chatsAsking: string[];
  chatsAskingAgents: { [key: string]: string };
  chatsRunningAgents: { [key: string]: number };
  agentHolds: { [key: string]: { [key: string]: string[] } };
  agentRuns: { [key: string]: { [key: string]: string } };
  agentOverwrites: { [key: string]: { [key: string]: HeldFile[] } };
  chatsOnAsk: string[];
  chatsBuilding: string[];
}

export interface AssetRights {
  state: string;
  unresolvedCount: number;
}

export type AttachmentKind = "image" | "text";

export interface BridgeStatus {
  editorConnected: boolean;
  pageConnections: number;
  port: number;
}

export interface ChatDeletionAnswer {
  schemaVersion: string;
  deletedChatIds: string[];
  historyCleanup: string;
}

export interface ChatMessage {
  id: string;
  chatId: string;
  role: string;
  content: string;
  createdAt: string;
  revision: number;
  attachments?: MessageAttachment[] | null;
  assetReferences?: MessageAssetReference[] | null;
  turn?: MessageTurn | null;
  note?: JsonValue;
  tip?: JsonValue;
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

export interface ChatTurnFailure {
  chatId: string;
  operationId: string;
  code: string;
  text: string;
  failedAt: string;
}

export interface ChatsDeleted {
  chatIds: string[];
}

export interface ClaudeCodeModel {
  id: string;
  label: string;
  isDefault: boolean;
  description: string | null;
  effortLevels: string[];
  resolvedModel: string | null;
}

export interface ClaudeCodeStatus {
  installed: boolean;
  version: string | null;
  signedIn: boolean | null;
  authMethod: string | null;
  subscription: string | null;
  email: string | null;
  models: ClaudeCodeModel[];
  refusal: string | null;
  chosen: boolean;
  installCommand: string;
  installShell: string;
  installGuideUrl: string;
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

export interface CompatibilityFinding {
  id: string;
  category: string;
  severity: FindingSeverity;
  title: string;
  detail: string;
  rowSafeDetail?: string;
}

export interface CompatibilityScan {
  schemaVersion: string;
  surface: string;
  pinnedGodotVersion: string;
  pinnedEngineSeries: string;
  overall: string;
  capability: string;
  emptyProject: boolean;
  godotProject: boolean;
  stageManaged: boolean;
  cardState: string;
  worldKind: string | null;
  zembrookAdded: boolean;
  declaredEngineSeries: string | null;
  engineRelation: string;
  godot3Project: boolean;
  engineSeries: string;
  engineVersion: string;
  engineKept: boolean;
  projectIdentity: string | null;
  findings: CompatibilityFinding[];
  projectsWithin?: ProjectWithin[];
  resolvedFolder?: string | null;
}

export interface ConnectorKeyStatus {
  connected: boolean;
  last4: string | null;
  note?: string | null;
  account?: string | null;
}

export interface ConnectorModel {
  id: string;
  label: string;
  inputModalities?: string[] | null;
}

export interface CreatorZipReply {
  folderPath: string;
}

export interface DirectorAttachment {
  path: string;
  displayName: string;
  kind: AttachmentKind;
  byteLength: number;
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

export type FindingSeverity = "supported" | "advisory" | "inspect_only" | "blocking";

export interface GodotEngineEntry {
  path: string;
  version: string;
  series: string;
  major: number;
  minor: number;
  patch: number;
  status: string;
  dotnet: boolean;
  source: string;
  foundBy?: string | null;
  missing: boolean;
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

export interface HeldFile {
  path: string;
  heldBy: string;
}

export interface KnownMessage {
  id: string;
  revision: number;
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

export interface MessageAssetReference {
  referenceId: string;
  sha256: string;
  displayName: string;
  projectPath: string;
  alreadyPresent: boolean;
}

export interface MessageAttachment {
  kind: string;
  displayName: string;
  byteLength: number;
  sha256?: string | null;
}

export interface MessageTurn {
  startedAt: string;
  settledAt: string;
  ranOn?: string | null;
  effort?: string | null;
  ask?: boolean | null;
}

export interface MessagesAfter {
  id: string | null;
  known: KnownMessage[];
}

export interface NewGamesFolderChoice {
  folder: string;
  chosen: boolean;
}

export interface OpenChatRequest {
  chatId: string;
  page: string;
  play: boolean;
}

export interface OpenProjectLink {
  src: string;
  creator: string | null;
}

export interface OwnAiUsage {
  claude: JsonValue;
  chatgpt: JsonValue;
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

export interface ProjectWithin {
  folderPath: string;
  relativePath: string;
  name: string | null;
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

export interface TemplateCreateRequest {
  id: string;
  name: string;
  version: string;
  sha256: string;
  archivePath: string;
  worldKind: string;
}

export interface TemplateDownloadProgress {
  id: string;
  step: TemplateDownloadStep;
  received: number;
  total: number | null;
}

export type TemplateDownloadStep = "download" | "unpack" | "import";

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
  "app_snapshot": { args: { chatId?: string | null; chatsOnly?: boolean | null; editorChat?: boolean | null; messagesAfter?: MessagesAfter | null }; answer: AppSnapshot };
  "bind_project_chat": { args: { title: string; folderPath: string }; answer: ChatRecord };
  "bridge_status": { args: Record<string, never>; answer: BridgeStatus };
  "bring_app_to_front": { args: Record<string, never>; answer: AppBroughtToFront };
  "browser_download_part": { args: { downloadId: string; index: number }; answer: null };
  "browser_download_prepare": { args: { chatId: string; kind: string }; answer: null };
  "browser_host": { args: Record<string, never>; answer: JsonValue };
  "browser_upload_part": { args: { chatId: string; uploadId: string; name: string; index: number; of: number; base64: string }; answer: null };
  "build_turn_waits": { args: { chatId: string }; answer: string[] };
  "cancel_folder_check": { args: { checkId: string }; answer: null };
  "cancel_next_session_notice": { args: { chatId: string }; answer: boolean };
  "chat_messages": { args: { chatId: string }; answer: ChatMessage[] };
  "chat_notifications_setting": { args: Record<string, never>; answer: boolean };
  "chat_peek": { args: { chatId: string }; answer: JsonValue };
  "chat_sounds_setting": { args: Record<string, never>; answer: boolean };
  "check_local_update": { args: { source: UpdateCheckSource }; answer: LocalUpdateStatus };
  "chromeos_renderer_notice": { args: { take: boolean }; answer: boolean };
  "claude_code_cancel_sign_in": { args: { by?: string | null }; answer: null };
  "claude_code_open_sign_in_page": { args: Record<string, never>; answer: null };
  "claude_code_sign_in": { args: Record<string, never>; answer: ClaudeCodeStatus };
  "clear_connector_key": { args: { connector: string }; answer: ConnectorKeyStatus };
  "clock_status": { args: Record<string, never>; answer: ClockStatus };
  "close_during_turn_setting": { args: Record<string, never>; answer: string };
  "connector_models": { args: { connector: string }; answer: ConnectorModel[] };
  "copy_first_message_files": { args: { chatId: string; paths: string[] }; answer: string[] };
  "copy_project_for_engine": { args: { folderPath: string; checkId?: string | null }; answer: string };
  "create_chat": { args: { title: string; folderPath: string }; answer: ChatRecord };
  "create_project_chat": { args: { title: string; parentFolderPath: string; worldKind?: string | null }; answer: ChatRecord };
  "create_project_chat_in_place": { args: { folderPath: string; projectName: string; worldKind?: string | null }; answer: ChatRecord };
  "creator_open_zip": { args: { src: string; operation: string }; answer: CreatorZipReply };
  "default_project_parent_folder": { args: Record<string, never>; answer: string };
  "delete_chats": { args: { chatIds: string[] }; answer: ChatDeletionAnswer };
  "delete_failed_unity_import": { args: { projectPath: string }; answer: null };
  "director_account_open_sign_in_page": { args: Record<string, never>; answer: null };
  "editor_open_scene": { args: { chatId: string }; answer: string | null };
  "editor_view_setting": { args: Record<string, never>; answer: string };
  "expand_dropped_folders": { args: { paths: string[] }; answer: DroppedFiles };
  "forget_godot_engine": { args: { path: string }; answer: null };
  "godot_engines": { args: Record<string, never>; answer: GodotEngineEntry[] };
  "godot_recent_projects": { args: Record<string, never>; answer: GodotRecentProject[] };
  "inspect_dropped_attachments": { args: { paths: string[]; imagesAllowed?: boolean | null }; answer: DirectorAttachment[] };
  "inspect_open_path": { args: { path: string }; answer: JsonValue };
  "install_local_update": { args: { trigger?: UpdateTrigger | null }; answer: LocalUpdateStatus };
  "install_update_via_installer": { args: { trigger?: UpdateTrigger | null }; answer: null };
  "last_own_ai": { args: Record<string, never>; answer: string | null };
  "live_turn_chat_ids": { args: Record<string, never>; answer: string[] };
  "local_models_open_windows_security": { args: Record<string, never>; answer: null };
  "local_update_status": { args: Record<string, never>; answer: LocalUpdateStatus };
  "locate_godot_engine": { args: { path: string }; answer: GodotEngineEntry };
  "message_image": { args: { sha256: string; full: boolean }; answer: string | null };
  "mint_director_operation_id": { args: Record<string, never>; answer: string };
  "new_games_folder_setting": { args: Record<string, never>; answer: NewGamesFolderChoice };
  "next_session_notice": { args: { chatId: string }; answer: number | null };
  "note_after_play": { args: { on: boolean }; answer: null };
  "note_window_shows_chat": { args: { shows: boolean }; answer: null };
  "notify_chat": { args: { chatId: string; title: string; body: string; onScreen: boolean; kind?: string | null; playLabel?: string | null }; answer: null };
  "nudge_sign_in_poll": { args: Record<string, never>; answer: null };
  "open_data_folder": { args: Record<string, never>; answer: null };
  "open_external_link": { args: { url: string }; answer: null };
  "open_in_external_editor": { args: { project: string; file?: string | null; line?: number | null; column?: number | null }; answer: null };
  "open_project_in_editor": { args: { chatId: string; confirmAdditions?: boolean | null }; answer: EditorOpened };
  "paste_director_attachments": { args: Record<string, never>; answer: DirectorAttachment[] };
  "pick_director_attachments": { args: { imagesAllowed?: boolean | null }; answer: DirectorAttachment[] };
  "pick_file": { args: { title?: string | null; filters?: [string, string[]][] | null }; answer: string | null };
  "pick_folder": { args: { title?: string | null; defaultPath?: string | null; canCreateDirectories?: boolean | null }; answer: string | null };
  "pick_save_path": { args: { title?: string | null; fileName?: string | null; filters?: [string, string[]][] | null; startIn?: string | null }; answer: string | null };
  "pick_unity_package": { args: Record<string, never>; answer: PickedUnityPackage | null };
  "play_page_progress": { args: { chatId: string }; answer: null };
  "project_engine_backup": { args: { folderPath: string }; answer: ProjectEngineBackup };
  "project_godot_engine": { args: { folderPath: string }; answer: JsonValue };
  "quit_app": { args: Record<string, never>; answer: null };
  "read_chat_picture": { args: { sha256: string }; answer: string | null };
  "read_chat_sound": { args: { path: string }; answer: string | null };
  "read_project_card": { args: { folderPath: string }; answer: ProjectCard | null };
  "read_web_play_pack": { args: { runId: number; index: number }; answer: null };
  "record_brief_world_kind": { args: { chatId: string; worldKind: string }; answer: string };
  "record_project_world_kind": { args: { folderPath: string; worldKind: string }; answer: string };
  "reinstall_current_version": { args: Record<string, never>; answer: null };
  "rename_chat": { args: { chatId: string; title: string }; answer: ChatRecord };
  "rename_project_config_name": { args: { folderPath: string; name: string }; answer: JsonValue };
  "repair_godot_runtime": { args: Record<string, never>; answer: GodotRuntimeState };
  "report_playtest_share_dialog": { args: { closed: boolean; step: string; error?: string | null; ms?: number | null }; answer: null };
  "report_screen_event": { args: { eventName: string; metadata: JsonValue }; answer: null };
  "report_unsigned_desktop_event": { args: { eventName: string; metadata: JsonValue }; answer: null };
  "required_update_fetch": { args: Record<string, never>; answer: RequiredUpdateFetch };
  "reselect_chat_folder": { args: { chatId: string; folderPath: string }; answer: ChatRecord };
  "save_account_offer": { args: Record<string, never>; answer: string };
  "scan_folder": { args: { folderPath: string; checkId?: string | null; reuseOpenScan?: boolean | null }; answer: CompatibilityScan };
  "schedule_next_session_notice": { args: { chatId: string; atUtcMs: number; title: string; body: string; openLabel: string; step: string }; answer: boolean };
  "set_chat_archived": { args: { chatId: string; archived: boolean }; answer: null };
  "set_chat_model": { args: { chatId: string; modelKey?: string | null; reasoningEffort?: string | null }; answer: ChatRecord };
  "set_chat_notifications": { args: { on: boolean }; answer: boolean };
  "set_chat_permission_mode": { args: { chatId: string; permissionMode?: string | null }; answer: ChatRecord };
  "set_chat_pinned": { args: { chatId: string; pinned: boolean }; answer: null };
  "set_chat_sounds": { args: { on: boolean }; answer: boolean };
  "set_chat_turn_mode": { args: { chatId: string; mode: string }; answer: null };
  "set_close_during_turn": { args: { choice: string }; answer: string };
  "set_editor_view": { args: { view: string }; answer: boolean };
  "set_main_scene": { args: { chatId: string; scene: string }; answer: JsonValue };
  "set_new_games_folder": { args: { folder?: string | null }; answer: NewGamesFolderChoice };
  "set_project_godot_engine": { args: { folderPath: string; enginePath?: string | null }; answer: JsonValue };
  "set_project_renderer": { args: { folderPath: string; renderer: string }; answer: string };
  "set_save_account_offer": { args: { offer: string }; answer: string };
  "set_ui_choice": { args: { name: string; value?: string | null }; answer: null };
  "set_usage_data": { args: { on: boolean }; answer: boolean };
  "show_editor": { args: Record<string, never>; answer: null };
  "stage_pasted_attachment": { args: { data: string }; answer: DirectorAttachment[] };
  "stage_text_attachment": { args: { text: string }; answer: DirectorAttachment[] };
  "storage_free_up_space": { args: Record<string, never>; answer: StorageFreeAnswer };
  "storage_move_location": { args: { id: string; folder: string }; answer: StorageMoveAnswer };
  "storage_move_progress": { args: Record<string, never>; answer: StorageMoveProgress | null };
  "storage_open_location": { args: { id: string }; answer: null };
  "storage_overview": { args: { sizes?: boolean | null }; answer: StorageOverview };
  "take_browser_handoff_link": { args: Record<string, never>; answer: string | null };
  "take_open_project_link": { args: Record<string, never>; answer: OpenProjectLink | null };
  "take_research_link": { args: Record<string, never>; answer: string | null };
  "take_update_reopen_chat": { args: Record<string, never>; answer: string | null };
  "template_create_project_chat": { args: { template: TemplateCreateRequest; title: string; parentFolderPath: string }; answer: ChatRecord };
  "template_download_cancel": { args: { id: string }; answer: null };
  "templates_list": { args: Record<string, never>; answer: JsonValue };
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
