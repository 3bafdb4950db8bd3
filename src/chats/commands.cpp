// The commands whose work is one job on a blocking thread against the local
// database: settings and the small per-chat flags. Each job opens its own
// connection; SQLite's locking with the busy time-out orders concurrent writes.

#include "chats/chat_records.hpp"
#include "chats/choice_commands.hpp"
#include "chats/commands.hpp"
#include "ipc/database_jobs.hpp"
#include "director/director_turn_queries.hpp"
#include "state/chat_tables.hpp"
#include "state/settings.hpp"
#include "telemetry/product_events.hpp"

namespace zembrook {

namespace {

using namespace ipc;

using Texts = std::vector<std::string>;

Result<bool> is_chat_notifications_on(sql::Connection& db) {
    return !TRY(setting_present(db, setting_keys::kChatNotificationsOff));
}

Result<Texts> live_turn_chat_ids(AppHandle& app) {
    return with_database<Texts>(app, [](sql::Connection& db) { return list_live_turn_chat_ids(db); });
}

Result<Texts> build_turn_waits(AppHandle& app, std::string chat_id) {
    return with_database<Texts>(app, [chat_id](sql::Connection& db) { return list_build_turn_waits(db, chat_id); });
}

Result<std::optional<std::string>> last_own_ai(AppHandle& app) {
    return with_database<std::optional<std::string>>(app, [](sql::Connection& db) { return read_last_own_ai(db); });
}

// The title is trimmed and marked the person's own; answers the chat after it.
Result<ChatRecord> rename_chat(AppHandle& app, std::string chat_id, std::string title) {
    return with_database<ChatRecord>(
        app, [chat_id, title](sql::Connection& db) { return rename_chat_record(db, chat_id, title); });
}

Result<std::string> save_account_offer(AppHandle& app) {
    return with_database<std::string>(app, [](sql::Connection& db) { return read_save_account_offer(db); });
}

Result<std::string> set_save_account_offer(AppHandle& app, std::string offer) {
    return with_database<std::string>(
        app, [offer](sql::Connection& db) { return advance_save_account_offer(db, offer); });
}

Result<bool> chat_notifications_setting(AppHandle& app) {
    return with_database<bool>(app, [](sql::Connection& db) { return is_chat_notifications_on(db); });
}

Result<bool> set_chat_notifications(AppHandle& app, bool on) {
    return with_database<bool>(app, [on](sql::Connection& db) -> Result<bool> {
        TRY_STATUS(write_chat_notifications(db, on));
        return is_chat_notifications_on(db);
    });
}

Result<bool> chat_sounds_setting(AppHandle& app) {
    return with_database<bool>(app, [](sql::Connection& db) { return read_chat_sounds_enabled(db); });
}

Result<bool> set_chat_sounds(AppHandle& app, bool on) {
    return with_database<bool>(app, [on](sql::Connection& db) -> Result<bool> {
        TRY_STATUS(write_chat_sounds(db, on));
        return read_chat_sounds_enabled(db);
    });
}

Result<bool> usage_data_setting(AppHandle& app) {
    return with_database<bool>(app, [](sql::Connection& db) { return is_usage_data_on(db); });
}

Result<bool> set_usage_data(AppHandle& app, bool on) {
    return with_database<bool>(app, [on](sql::Connection& db) -> Result<bool> {
        TRY_STATUS(write_usage_data_on(db, on));
        return is_usage_data_on(db);
    });
}

Status set_ui_choice(AppHandle& app, std::string name, std::optional<std::string> value) {
    return with_database<void>(app, [name, value](sql::Connection& db) {
        return write_ui_choice(db, name, value ? std::optional<std::string_view>(*value) : std::nullopt);
    });
}

Status set_chat_pinned(AppHandle& app, std::string chat_id, bool pinned) {
    return with_database<void>(app, [chat_id, pinned](sql::Connection& db) { return set_chat_pin(db, chat_id, pinned); });
}

Status set_chat_archived(AppHandle& app, std::string chat_id, bool archived) {
    return with_database<void>(
        app, [chat_id, archived](sql::Connection& db) { return set_chat_archive(db, chat_id, archived); });
}

Status set_chat_turn_mode(AppHandle& app, std::string chat_id, std::string mode) {
    // The mode is checked before any job runs.
    TurnKind kind = TRY(parse_turn_kind(mode));
    return with_database<void>(
        app, [chat_id, kind](sql::Connection& db) { return set_chat_turn_mode_row(db, chat_id, kind); });
}

Status write_first_open_thread(AppHandle& app, std::string session_id, codec::Json thread) {
    return with_database<void>(app, [session_id, thread](sql::Connection& db) {
        return write_first_open_thread_row(db, session_id, thread);
    });
}

constexpr CommandEntry kSettingsCommands[] = {
    async_command<&live_turn_chat_ids>("live_turn_chat_ids"),
    async_command<&build_turn_waits>("build_turn_waits", "chatId"),
    async_command<&last_own_ai>("last_own_ai"),
    async_command<&rename_chat>("rename_chat", "chatId", "title"),
    async_command<&save_account_offer>("save_account_offer"),
    async_command<&set_save_account_offer>("set_save_account_offer", "offer"),
    async_command<&chat_notifications_setting>("chat_notifications_setting"),
    async_command<&set_chat_notifications>("set_chat_notifications", "on"),
    async_command<&chat_sounds_setting>("chat_sounds_setting"),
    async_command<&set_chat_sounds>("set_chat_sounds", "on"),
    async_command<&usage_data_setting>("usage_data_setting"),
    async_command<&set_usage_data>("set_usage_data", "on"),
    async_command<&set_ui_choice>("set_ui_choice", "name", "value"),
    async_command<&set_chat_pinned>("set_chat_pinned", "chatId", "pinned"),
    async_command<&set_chat_archived>("set_chat_archived", "chatId", "archived"),
    async_command<&set_chat_turn_mode>("set_chat_turn_mode", "chatId", "mode"),
    async_command<&write_first_open_thread>("write_first_open_thread", "sessionId", "thread"),
};

}  // namespace

std::span<const ipc::CommandEntry> chats_commands() {
    static const std::vector<ipc::CommandEntry> all = [] {
        std::vector<ipc::CommandEntry> entries(std::begin(kSettingsCommands), std::end(kSettingsCommands));
        auto choices = chats::chat_choice_commands();
        entries.insert(entries.end(), choices.begin(), choices.end());
        return entries;
    }();
    return all;
}

}  // namespace zembrook
