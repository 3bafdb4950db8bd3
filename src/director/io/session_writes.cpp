#include "director/io/session_writes.hpp"

#include "state/time_and_ids.hpp"

namespace zembrook::director {
namespace {

std::string_view trim(std::string_view text) {
    auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

bool valid_content(std::string_view trimmed) { return !trimmed.empty() && trimmed.size() <= kLongestMessageBytes; }

bool valid_thread_id(std::string_view id) {
    if (id.empty() || id.size() > 512) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == ':' || c == '_'))
            return false;
    return true;
}

Status touch_chat(sql::Connection& db, std::string_view chat_id) {
    auto changed = TRY(sql::execute(db, "UPDATE chats SET updated_at=?1 WHERE id=?2", now_rfc3339_utc(), chat_id));
    if (changed == 0) return fail("chat_not_found");
    return {};
}

// Runs one write under the operation's lock, refused once cancelled.
template <class Write>
auto guarded(const TurnOperationHandle& turn, Write&& write) -> decltype(write()) {
    std::lock_guard lock(turn.state->mutex);
    if (turn.state->cancelled.load()) return fail("local_director_cancelled");
    return write();
}

}  // namespace

Status rewrite_system_message(sql::Connection& db, std::string_view chat_id, std::string_view message_id,
                              std::string_view content) {
    std::string_view trimmed = trim(content);
    if (!valid_content(trimmed)) return fail("message_content_invalid");
    auto changed = TRY(sql::execute(db,
                                    "UPDATE messages SET content=?1, revision=revision+1\n"
                                    "             WHERE id=?2 AND chat_id=?3 AND role='system'",
                                    trimmed, message_id, chat_id));
    if (changed == 0) return fail("message_not_found");
    return {};
}

Status set_chat_thread_id(sql::Connection& db, std::string_view chat_id, std::string_view thread_id) {
    if (!valid_thread_id(thread_id)) return fail("app_server_thread_id_invalid");
    auto changed = TRY(sql::execute(db, "UPDATE chats SET app_server_thread_id=?1, updated_at=?2 WHERE id=?3",
                                    thread_id, now_rfc3339_utc(), chat_id));
    if (changed == 0) return fail("chat_not_found");
    return {};
}

Result<std::string> SqlSessionChatStore::append_message(std::string_view chat_id, std::string_view role,
                                                        std::string_view content) {
    std::string_view trimmed = trim(content);
    if (!valid_content(trimmed)) return fail("message_content_invalid");
    auto transaction = TRY(sql::Transaction::begin(db_, sql::TransactionKind::Immediate));
    TRY_STATUS(touch_chat(db_, chat_id));
    std::string id = new_uuid_v4();
    TRY(sql::execute(db_, "INSERT INTO messages(id,chat_id,role,content,created_at) VALUES(?1,?2,?3,?4,?5)", id,
                     chat_id, role, trimmed, now_rfc3339_utc()));
    TRY_STATUS(transaction.commit());
    return id;
}

Status SqlSessionChatStore::rewrite_message(std::string_view chat_id, std::string_view message_id,
                                            std::string_view role, std::string_view content) {
    if (role == "system") return rewrite_system_message(db_, chat_id, message_id, content);
    std::string_view trimmed = trim(content);
    if (!valid_content(trimmed)) return fail("message_content_invalid");
    auto changed = TRY(sql::execute(db_,
                                    "UPDATE messages SET content=?1, revision=revision+1\n"
                                    "             WHERE id=?2 AND chat_id=?3 AND role=?4",
                                    trimmed, message_id, chat_id, role));
    if (changed == 0) return fail("message_not_found");
    return {};
}

Status SqlSessionChatStore::set_thread_id(std::string_view chat_id, std::string_view thread_id) {
    return set_chat_thread_id(db_, chat_id, thread_id);
}

Result<std::string> append_session_system_message(const TurnOperationHandle& turn, SessionChatStore& store,
                                                  std::string_view chat_id, std::string_view content) {
    return guarded(turn, [&] { return store.append_message(chat_id, "system", content); });
}

Result<std::string> append_session_assistant_message(const TurnOperationHandle& turn, SessionChatStore& store,
                                                     std::string_view chat_id, std::string_view content) {
    return guarded(turn, [&] { return store.append_message(chat_id, "assistant", content); });
}

Status rewrite_session_system_message(const TurnOperationHandle& turn, SessionChatStore& store,
                                      std::string_view chat_id, std::string_view message_id, std::string_view content) {
    return guarded(turn, [&] { return store.rewrite_message(chat_id, message_id, "system", content); });
}

Status rewrite_session_assistant_message(const TurnOperationHandle& turn, SessionChatStore& store,
                                         std::string_view chat_id, std::string_view message_id,
                                         std::string_view content) {
    return guarded(turn, [&] { return store.rewrite_message(chat_id, message_id, "assistant", content); });
}

Status save_session_thread_id(const TurnOperationHandle& turn, SessionChatStore& store, std::string_view chat_id,
                              std::string_view thread_id) {
    return guarded(turn, [&] { return store.set_thread_id(chat_id, thread_id); });
}

}  // namespace zembrook::director
