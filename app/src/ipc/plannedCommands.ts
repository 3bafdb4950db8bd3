// Commands this page calls that the program's registry does not hold yet.
// Each answer is `unknown`: a validator in ./contracts reads it before use.
// Until the program registers one, calling it fails with "Command <name> not
// found" (code "command_not_found") and the step that called it fails the way
// its screen says. Once the registry holds a command of the same name the
// generated declaration wins (see `PageCommands` in core.ts).
type Planned<Args> = { args: Args; answer: unknown };
type NoArgs = Record<string, never>;

export interface PlannedCommands {
  "app_snapshot": Planned<{ chatId: string | null; chatsOnly?: boolean; editorChat?: boolean }>;
  "start_guest_session": Planned<NoArgs>;
  "start_account_sign_in": Planned<{ trigger?: string; provider?: string }>;
  "account_sign_in_attempt": Planned<{ attemptId: string }>;
  "cancel_account_sign_in": Planned<{ attemptId: string }>;
  "verify_account_session": Planned<NoArgs>;
  "verify_account_session_state": Planned<{ recent?: boolean }>;
  "account_identity": Planned<NoArgs>;
  "sign_out_account": Planned<NoArgs>;
  "open_external_link": Planned<{ url: string }>;
  "open_account_page": Planned<{ page: string }>;
  "note_update_reopen_chat": Planned<{ chatId: string | null }>;
  "scan_folder": Planned<{ folderPath: string; checkId?: string; reuseOpenScan?: boolean }>;
  "close_editor_host": Planned<{ trigger: string }>;
  "pick_folder": Planned<{ title: string; defaultPath: string | null; canCreateDirectories: boolean }>;
  "default_project_parent_folder": Planned<NoArgs>;
  "create_project_chat": Planned<{ title: string; parentFolderPath: string; worldKind: string | null }>;
  "bind_project_chat": Planned<{ title: string; folderPath: string }>;
  "pick_file": Planned<{ title: string; filters: [string, string[]][] }>;
  "report_unsigned_desktop_event": Planned<{ eventName: string; metadata: Record<string, unknown> }>;
  "set_chat_carry": Planned<{ chatId: string; carry: unknown }>;
  "take_chat_carry": Planned<{ chatId: string }>;
  "move_chat_to_window": Planned<NoArgs>;
  "move_chat_to_dock": Planned<NoArgs>;
  "take_dock_asks": Planned<NoArgs>;
  "delete_project_folder": Planned<{ folderPath: string; chatIds: string[] }>;
  "ask_dock": Planned<{ folder: string; ask: unknown }>;
  "show_app_window": Planned<{ folder: string; screen: string; section: string | null; item: string | null; chatId: string | null }>;
}
