#pragma once
// A chat's own choices beside its row: pins, archives, ask mode, the title and
// where it came from, the permission mode; and the interface's first-open
// thread of a session. Each operation takes a fresh connection from
// open_local_state_db and answers "local_database_failed:…" on a database
// failure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "state/sqlite.hpp"

namespace zembrook {

// All eleven columns of a `chats` row.
struct ChatRecord {
    std::string id;
    std::string title;
    std::string folder_path;
    std::string folder_filesystem_identity;
    std::string created_at;
    std::string updated_at;
    std::optional<std::string> app_server_thread_id;
    std::optional<std::string> project_identity;
    std::optional<std::string> model_key;
    std::optional<std::string> reasoning_effort;
    std::optional<std::string> permission_mode;
};

// None when no chat has the id.
Result<std::optional<ChatRecord>> load_chat_by_id(sql::Connection& db, std::string_view chat_id);

inline constexpr std::size_t kLongestChatTitleBytes = 160;

// Stores the trimmed title and marks it the person's own, so automatic
// titles leave it alone. Errors: "chat_title_invalid", "chat_not_found".
Result<ChatRecord> rename_chat_record(sql::Connection& db, std::string_view chat_id, std::string_view title);

// Pin, archive and ask-mode changes of an unknown chat succeed silently; a
// second pin keeps the first time.
Status set_chat_pin(sql::Connection& db, std::string_view chat_id, bool pinned);
Status set_chat_archive(sql::Connection& db, std::string_view chat_id, bool archived);

enum class TurnKind { build, ask, video };
// The interface's `mode` text: trimmed; absent, empty or "build", "ask",
// "video"; anything else "director_turn_kind_invalid".
Result<TurnKind> parse_turn_kind(std::optional<std::string_view> mode);
// Only ask is stored; build and video clear it.
Status set_chat_turn_mode_row(sql::Connection& db, std::string_view chat_id, TurnKind kind);

// A mode of "ask", "edits", "plan" or "full" (trimmed); none or empty clears
// it. Errors: "chat_permission_mode_invalid",
// "chat_permission_mode_chat_not_found".
Result<ChatRecord> set_chat_permission_mode_record(sql::Connection& db, std::string_view chat_id,
                                                   std::optional<std::string_view> mode);

// Stores the thread as compact JSON and marks it unflushed.
Status write_first_open_thread_row(sql::Connection& db, std::string_view session_id, const codec::Json& thread);

struct RunningTurnTitle {
    std::string chat_title;
    std::string operation_id;
    bool build_turn = false;
};

// Live turns with their chats' titles, oldest first.
Result<std::vector<RunningTurnTitle>> list_running_turn_titles(sql::Connection& db);

}  // namespace zembrook
