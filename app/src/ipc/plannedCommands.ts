// Commands this page calls that the program's registry does not hold yet.
// Each answer is `unknown`: a validator in ./contracts reads it before use.
// Until the program registers one, calling it fails with "Command <name> not
// found" (code "command_not_found") and the step that called it fails the way
// its screen says. Once the registry holds a command of the same name the
// generated declaration wins (see `PageCommands` in core.ts).
type Planned<Args> = { args: Args; answer: unknown };
type NoArgs = Record<string, never>;

export interface PlannedCommands {
  "start_guest_session": Planned<NoArgs>;
  "start_account_sign_in": Planned<{ trigger?: string; provider?: string }>;
  "account_sign_in_attempt": Planned<{ attemptId: string }>;
  "cancel_account_sign_in": Planned<{ attemptId: string }>;
  "verify_account_session": Planned<NoArgs>;
  "verify_account_session_state": Planned<{ recent?: boolean }>;
  "account_identity": Planned<NoArgs>;
  "sign_out_account": Planned<NoArgs>;
  "open_account_page": Planned<{ page: string }>;
  "begin_account_sign_in": Planned<NoArgs>;
  "account_billing": Planned<{ call: "account_delete"; body: { confirm: "DELETE" } }>;
  "ads_call": Planned<{ method: string; path: string; body: unknown }>;
  "note_update_reopen_chat": Planned<{ chatId: string | null }>;
  "close_editor_host": Planned<{ trigger: string }>;
  "project_additions": Planned<{ chatId: string } | { folderPath: string }>;
  "open_in_godot": Planned<{ chatId: string }>;
  "add_zembrook_for_play": Planned<{ chatId: string }>;
  "feedback_interview_follow_up": Planned<{ question: string; answer: string; earlier: { question: string; answer: string }[] }>;
  "feedback_interview_send": Planned<{ answers: unknown[]; followUp: unknown; contact: { replyByEmail: boolean; email: string | null } }>;
  "set_chat_carry": Planned<{ chatId: string; carry: unknown }>;
  "take_chat_carry": Planned<{ chatId: string }>;
  "move_chat_to_window": Planned<NoArgs>;
  "move_chat_to_dock": Planned<NoArgs>;
  "take_dock_asks": Planned<NoArgs>;
  "delete_project_folder": Planned<{ folderPath: string; chatIds: string[] }>;
  "ask_dock": Planned<{ folder: string; ask: unknown }>;
  "show_app_window": Planned<{ folder: string; screen: string; section: string | null; item: string | null; chatId: string | null }>;
  "send_director_message": Planned<Record<string, unknown>>;
  "cancel_director_turn": Planned<{ chatId: string; operationId: string }>;
  "answer_director_ask": Planned<{ operationId: string; answers: Record<string, string>; requestId: string | number | null }>;
  "note_director_turn_poll_errors": Planned<{ operationId: string; pollErrors: number }>;
  "read_turn_result": Planned<{ chatId: string }>;
  "note_turn_ended": Planned<{ endedWith: string }>;
  "message_director_subagent": Planned<{ chatId: string; callId: string; text: string }>;
  "stop_director_subagent": Planned<{ chatId: string; callId: string }>;
  "undo_last_reply": Planned<{ chatId: string }>;
  "redo_last_reply": Planned<{ chatId: string }>;
  "last_reply_undo_status": Planned<{ chatId: string }>;
  "revert_turn": Planned<{ chatId: string; turn: string }>;
  "redo_turn_revert": Planned<{ chatId: string; turn: string }>;
  "revert_turn_file": Planned<{ chatId: string; turn: string; path: string }>;
  "revert_turn_file_hunk": Planned<{ chatId: string; turn: string; path: string; afterStart: number; afterLines: string[]; beforeLines: string[] }>;
  "restore_checkpoint": Planned<{ chatId: string; turns: number }>;
  "chat_turn_changes": Planned<{ chatId: string }>;
  "turn_changed_files": Planned<{ chatId: string; turn: string }>;
  "chat_context_usage": Planned<{ chatId: string }>;
  "account_models": Planned<NoArgs>;
  "claude_code_status": Planned<NoArgs>;
  "director_account": Planned<NoArgs>;
  "director_account_models": Planned<NoArgs>;
  "select_director_model": Planned<{ modelId: string }>;
  "connector_key_status": Planned<{ connector: string }>;
  "reconcile_project": Planned<{ chatId: string }>;
  "reconcile_keep_changes": Planned<{ chatId: string }>;
  "project_removal_plan": Planned<{ chatId: string }>;
  "remove_zembrook_from_project": Planned<{ chatId: string; keepWhatIsUsed: boolean }>;
  "open_editor_log": Planned<NoArgs>;
  "set_chat_permission_mode": Planned<{ chatId: string; permissionMode: string }>;
  "notify_chat": Planned<{ chatId: string; title: string; body: string; onScreen: boolean; kind?: string; playLabel?: string }>;
  "developer_settings": Planned<NoArgs>;
  "set_developer_setting": Planned<{ name: string; value: string | null }>;
  "developer_tools_status": Planned<NoArgs>;
  "read_playtest_notifications": Planned<NoArgs>;
  "set_playtest_notifications": Planned<{ on: boolean }>;
  "set_playtest_email": Planned<{ on: boolean }>;
  "remember_last_own_ai": Planned<{ modelKey: string | null }>;
  "own_godot_settings": Planned<NoArgs>;
  "import_own_godot_settings": Planned<NoArgs>;
  "open_logs_folder": Planned<NoArgs>;
  "set_up_version_control": Planned<{ folderPath: string; authorName?: string; authorEmail?: string }>;
  "version_control_identity_known": Planned<NoArgs>;
  "search_director_assets": Planned<{ chatId: string; query: string; limit: number }>;
  "cancel_director_asset_search": Planned<{ chatId: string }>;
  "pick_director_asset_file": Planned<NoArgs>;
  "play_run_errors": Planned<{ chatId: string; sinceMs?: number }>;
  "editor_capture": Planned<{ chatId: string; target: "viewport_2d" | "viewport_3d" | "game_screen" }>;
  "capture_game_frame": Planned<NoArgs>;
  "pick_game_point": Planned<{ x: number; y: number }>;
  "release_game_frame": Planned<NoArgs>;
  "claude_plan_usage": Planned<NoArgs>;
  "editor_debugger_errors": Planned<{ chatId: string }>;
  "editor_last_run_output": Planned<{ chatId: string }>;
  "chatgpt_plan_usage": Planned<NoArgs>;
  "preview_director_asset": Planned<{ chatId: string; reference: Record<string, unknown> }>;
  "read_first_open_thread": Planned<{ sessionId: string }>;
  "mark_first_open_thread_flushed": Planned<{ sessionId: string }>;
  "unity_hub_projects": Planned<NoArgs>;
  "unity_project_facts": Planned<{ folderPath: string; source?: string | null }>;
  "convert_unity_project": Planned<{ folderPath: string; scope?: string | null; source?: string | null; checkId?: string | null }>;
  "set_pending_composer_draft": Planned<{ chatId: string; draft: string }>;
  "take_pending_composer_draft": Planned<{ chatId: string }>;
  "take_update_reopen_chat": Planned<NoArgs>;
  "note_window_shows_chat": Planned<{ shows: boolean }>;
  "read_project_thumbnail": Planned<{ folderPath: string }>;
  "read_folder_game_brief": Planned<{ folderPath: string }>;
  "game_identity": Planned<{ projectFolder: string }>;
  "community_call": Planned<{ method: "GET" | "PUT" | "POST" | "DELETE"; path: string; body: unknown }>;
  // The turn cards and the director's code journal.
  "show_game_next": Planned<{ chatId: string; step: string; source: string; working: boolean; afterPlay: boolean }>;
  "director_code_journal": Planned<{ chatId: string }>;
  "revert_director_code_change": Planned<{ chatId: string; relativePath: string; source: string }>;
  "write_game_brief": Planned<{ chatId: string; markdown: string }>;
  "editor_busy": Planned<NoArgs>;
  "blender_call_activity": Planned<{ folder: string }>;
  "stop_blender_call": Planned<{ folder: string }>;
  "open_in_terminal": Planned<{ path: string }>;
  "reveal_in_file_manager": Planned<{ path: string }>;
  "preview_director_attachment": Planned<{ path: string }>;
  "claim_browser_handoff": Planned<{ token: string; parentFolder: string }>;
  "send_to_editor": Planned<{ message: string }>;
}

// Events this page listens to that the program does not declare yet; each
// payload is read field by field before use.
export interface PlannedEvents {
  "desktop:show_in_window": unknown;
  "desktop:chat_move_asked": unknown;
  "desktop:playtest_activity": unknown;
  "desktop_motion_capture_offer": unknown;
  "desktop_editor_busy": unknown;
  "desktop:editor_host_opening": unknown;
}
