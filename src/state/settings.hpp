#pragma once
// The application's own choices and small flags: rows of the `settings` table.
// A missing key is always the key's default; nothing here writes defaults and
// nothing is cached, so every read goes to the table. Each operation runs in
// autocommit mode on the caller's connection.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "state/sqlite.hpp"

namespace zembrook {

// Every key the application stores. Owners outside this file use these names
// with the statement shapes below.
namespace setting_keys {
inline constexpr std::string_view kUiTranscriptView = "ui_transcript_view";
inline constexpr std::string_view kUiGameDevNotes = "ui_game_dev_notes";
inline constexpr std::string_view kUiBuildTips = "ui_build_tips";
inline constexpr std::string_view kChatSoundsOff = "chat_sounds_off";
inline constexpr std::string_view kChatNotificationsOff = "chat_notifications_off";
inline constexpr std::string_view kChatInWindow = "chat_in_window";
inline constexpr std::string_view kNewGamesFolder = "new_games_folder";
inline constexpr std::string_view kCloseDuringTurn = "close_during_turn";
inline constexpr std::string_view kLastOwnAi = "last_own_ai";
inline constexpr std::string_view kSaveAccountAfterPlay = "save_account_after_play";
inline constexpr std::string_view kChatTitleSourcePrefix = "chat-title-source-v1:";
inline constexpr std::string_view kDeveloperRunAfterTurn = "developer.run_after_turn";
inline constexpr std::string_view kDeveloperFixAfterTurn = "developer.fix_after_turn";
inline constexpr std::string_view kDeveloperExternalEditor = "developer.external_editor";
inline constexpr std::string_view kDeveloperTerminal = "developer.terminal";
inline constexpr std::string_view kDeveloperPermissionMode = "developer.permission_mode";
inline constexpr std::string_view kUsageDataOff = "usage_data_off";
inline constexpr std::string_view kTelemetryTestMachine = "telemetry_test_machine";
inline constexpr std::string_view kLocalClientId = "local_client_id";
inline constexpr std::string_view kOwnAiUsageChatgpt = "own_ai_usage_chatgpt";
inline constexpr std::string_view kOwnAiUsageClaude = "own_ai_usage_claude";
inline constexpr std::string_view kBridgePort = "bridge_port_v1";
inline constexpr std::string_view kExternalStageAccessWanted = "external_stage_access_wanted";
inline constexpr std::string_view kAssetJournalHmacKey = "asset_journal_hmac_key_v1";
inline constexpr std::string_view kDirectorHistoryCleanupChatPrefix = "director-history-cleanup-pending-v1:chat:";
inline constexpr std::string_view kDirectorHistoryCleanupAll = "director-history-cleanup-pending-v1:all";
inline constexpr std::string_view kCrashDumpUnsignedSentAtMs = "crash_dump_unsigned_sent_at_ms";
inline constexpr std::string_view kInstallHandshakeOpened = "install_handshake_opened";
inline constexpr std::string_view kDownloadKey = "download_key";
inline constexpr std::string_view kDownloadVisitorKey = "download_visitor_key";
inline constexpr std::string_view kCreatorFirstProject = "creator_first_project";
inline constexpr std::string_view kCreatorCreditSeenPrefix = "creator_credit_seen:";
inline constexpr std::string_view kCreatorCreditAttachedPrefix = "creator_credit_attached:";
inline constexpr std::string_view kCreatorPendingOpenAsked = "creator_pending_open_asked";
inline constexpr std::string_view kTestOfferClosedFirstBuild = "test_offer_closed_first_build";
inline constexpr std::string_view kTestOfferClosedModelPool = "test_offer_closed_model_pool";
inline constexpr std::string_view kGodotEngineChoices = "godot_engine_choices";
inline constexpr std::string_view kGodotEnginesLocated = "godot_engines_located";
inline constexpr std::string_view kGodotEnginesHidden = "godot_engines_hidden";
}  // namespace setting_keys

// The statement shapes every user of the table follows (?1 is the key).
namespace setting_statements {
inline constexpr std::string_view kRead = "SELECT value FROM settings WHERE key=?1";
inline constexpr std::string_view kExists = "SELECT EXISTS(SELECT 1 FROM settings WHERE key=?1)";
inline constexpr std::string_view kWrite =
    "INSERT INTO settings(key,value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value";
inline constexpr std::string_view kSetOff =
    "INSERT INTO settings(key,value) VALUES(?1,'off') ON CONFLICT(key) DO UPDATE SET value='off'";
inline constexpr std::string_view kSetOn =
    "INSERT INTO settings(key,value) VALUES(?1,'on') ON CONFLICT(key) DO UPDATE SET value='on'";
inline constexpr std::string_view kRemove = "DELETE FROM settings WHERE key=?1";
}  // namespace setting_statements

// The generic operations: one statement each.
Status upsert_setting(sql::Connection& db, std::string_view key, std::string_view value);
Result<std::optional<std::string>> read_setting(sql::Connection& db, std::string_view key);
Result<bool> setting_present(sql::Connection& db, std::string_view key);
Status remove_setting(sql::Connection& db, std::string_view key);

// An interface choice: the page name the interface uses, its key and values.
struct UiChoicePage {
    std::string_view page;
    std::string_view key;
    std::array<std::string_view, 3> allowed;  // unused places are empty
};
extern const std::array<UiChoicePage, 3> kUiChoicePages;

// Page name to stored value, for pages whose stored text is one of their
// values; in page-name order, as the interface's JSON object is written.
Result<std::map<std::string, std::string>> read_ui_choices(sql::Connection& db);
// None removes the page's key. Errors: "ui_choice_unknown:<page>",
// "ui_choice_value_invalid:<page>:<value>".
Status write_ui_choice(sql::Connection& db, std::string_view page, std::optional<std::string_view> value);

bool is_valid_own_ai_choice(std::string_view text);
// None when absent or when the stored text is not a valid choice.
Result<std::optional<std::string>> read_last_own_ai(sql::Connection& db);

Result<bool> read_chat_sounds_enabled(sql::Connection& db);
Status write_chat_sounds(sql::Connection& db, bool on);
Status write_chat_notifications(sql::Connection& db, bool on);
Status write_chat_in_window_setting(sql::Connection& db, bool in_window);

Result<std::optional<std::string>> read_new_games_folder_setting(sql::Connection& db);
Status write_new_games_folder_setting(sql::Connection& db, std::optional<std::string_view> folder);

// "keep" and "quit" are stored; anything else (including "ask") removes the key.
Status write_close_during_turn_setting(sql::Connection& db, std::string_view choice);
// "ask", "quit" or "keep".
Result<std::string> read_close_during_turn_setting(sql::Connection& db);

// "not_played", "offer" or "done".
Result<std::string> read_save_account_offer(sql::Connection& db);
// Moves the offer forward only; answers the state after the call. Error:
// "save_account_offer_invalid" for anything but "offer" or "done".
Result<std::string> advance_save_account_offer(sql::Connection& db, std::string_view requested);

}  // namespace zembrook
