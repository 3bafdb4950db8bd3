#include "state/chat_tables.hpp"

#include "base/utf8.hpp"
#include "state/settings.hpp"
#include "state/time_and_ids.hpp"

namespace zembrook {
namespace {

constexpr std::string_view kSelectChat =
    "SELECT id,title,folder_path,folder_filesystem_identity,created_at,updated_at,app_server_thread_id,"
    "project_identity,model_key,reasoning_effort,permission_mode FROM chats WHERE id=?1";

// One statement that adds the chat's row to a side table only when the chat
// exists, and keeps an existing row (and its first time) as it is.
Status insert_side_row(sql::Connection& db, std::string_view insert_or_ignore, std::string_view chat_id) {
    TRY(sql::execute(db, insert_or_ignore, chat_id, now_rfc3339_utc()));
    return {};
}

Status delete_side_row(sql::Connection& db, std::string_view delete_statement, std::string_view chat_id) {
    TRY(sql::execute(db, delete_statement, chat_id));
    return {};
}

}  // namespace

Result<std::optional<ChatRecord>> load_chat_by_id(sql::Connection& db, std::string_view chat_id) {
    auto statement = TRY(db.prepare(kSelectChat));
    TRY_STATUS(statement.bind_all(chat_id));
    if (!TRY(statement.step())) return std::optional<ChatRecord>{};
    return std::optional<ChatRecord>(ChatRecord{
        statement.column_text(0), statement.column_text(1), statement.column_text(2), statement.column_text(3),
        statement.column_text(4), statement.column_text(5), statement.column_optional_text(6),
        statement.column_optional_text(7), statement.column_optional_text(8), statement.column_optional_text(9),
        statement.column_optional_text(10)});
}

Result<ChatRecord> rename_chat_record(sql::Connection& db, std::string_view chat_id, std::string_view title) {
    auto trimmed = trim_whitespace(title);
    if (trimmed.empty() || trimmed.size() > kLongestChatTitleBytes) return fail("chat_title_invalid");
    std::string source_key = std::string(setting_keys::kChatTitleSourcePrefix) + std::string(chat_id);
    {
        // The title and its source change together: a rename of a missing
        // chat must not leave the source key behind.
        auto transaction = TRY(sql::Transaction::begin(db, sql::TransactionKind::Deferred));
        TRY(sql::execute(db, "INSERT INTO settings(key,value) VALUES(?1,'manual') ON CONFLICT(key) DO UPDATE SET value='manual'",
                         source_key));
        if (TRY(sql::execute(db, "UPDATE chats SET title=?1 WHERE id=?2", trimmed, chat_id)) == 0)
            return fail("chat_not_found");
        TRY_STATUS(transaction.commit());
    }
    auto chat = TRY(load_chat_by_id(db, chat_id));
    if (!chat) return fail("chat_not_found");
    return std::move(*chat);
}

Status set_chat_pin(sql::Connection& db, std::string_view chat_id, bool pinned) {
    if (!pinned) return delete_side_row(db, "DELETE FROM chat_pins WHERE chat_id=?1", chat_id);
    return insert_side_row(db, "INSERT OR IGNORE INTO chat_pins (chat_id, pinned_at) SELECT id, ?2 FROM chats WHERE id=?1",
                           chat_id);
}

Status set_chat_archive(sql::Connection& db, std::string_view chat_id, bool archived) {
    if (!archived) return delete_side_row(db, "DELETE FROM chat_archives WHERE chat_id=?1", chat_id);
    return insert_side_row(
        db, "INSERT OR IGNORE INTO chat_archives (chat_id, archived_at) SELECT id, ?2 FROM chats WHERE id=?1", chat_id);
}

Result<TurnKind> parse_turn_kind(std::optional<std::string_view> mode) {
    auto text = mode ? trim_whitespace(*mode) : std::string_view();
    if (text.empty() || text == "build") return TurnKind::build;
    if (text == "ask") return TurnKind::ask;
    if (text == "video") return TurnKind::video;
    return fail("director_turn_kind_invalid");
}

Status set_chat_turn_mode_row(sql::Connection& db, std::string_view chat_id, TurnKind kind) {
    // A chat cannot stay in video mode: asking for it only clears ask mode.
    if (kind != TurnKind::ask) return delete_side_row(db, "DELETE FROM chat_turn_modes WHERE chat_id=?1", chat_id);
    TRY(sql::execute(db, "INSERT OR IGNORE INTO chat_turn_modes (chat_id, mode) SELECT id, 'ask' FROM chats WHERE id=?1",
                     chat_id));
    return {};
}

Result<ChatRecord> set_chat_permission_mode_record(sql::Connection& db, std::string_view chat_id,
                                                   std::optional<std::string_view> mode) {
    std::optional<std::string_view> stored;
    if (mode && !trim_whitespace(*mode).empty()) stored = trim_whitespace(*mode);
    if (stored && *stored != "ask" && *stored != "edits" && *stored != "plan" && *stored != "full")
        return fail("chat_permission_mode_invalid");
    TRY(sql::execute(db, "UPDATE chats SET permission_mode=?1 WHERE id=?2", sql::Text(stored), chat_id));
    auto chat = TRY(load_chat_by_id(db, chat_id));
    if (!chat) return fail("chat_permission_mode_chat_not_found");
    return std::move(*chat);
}

Status write_first_open_thread_row(sql::Connection& db, std::string_view session_id, const codec::Json& thread) {
    TRY(sql::execute(db,
                     "INSERT INTO first_open_threads(session_id,thread,flushed) VALUES(?1,?2,0)"
                     " ON CONFLICT(session_id) DO UPDATE SET thread=excluded.thread, flushed=0",
                     session_id, thread.dump()));
    return {};
}

Result<std::vector<RunningTurnTitle>> list_running_turn_titles(sql::Connection& db) {
    auto statement = TRY(db.prepare(
        "SELECT chats.title, operations.operation_id,"
        " operations.turn_kind IS NULL OR operations.turn_kind='build'"
        " FROM director_operations AS operations JOIN chats ON chats.id = operations.chat_id"
        " WHERE operations.state IN ('pending','cancelling') AND operations.user_message_id IS NOT NULL"
        " ORDER BY operations.created_at ASC"));
    std::vector<RunningTurnTitle> turns;
    while (TRY(statement.step()))
        turns.push_back({statement.column_text(0), statement.column_text(1), statement.column_int(2) != 0});
    return turns;
}

}  // namespace zembrook
