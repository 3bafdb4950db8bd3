#pragma once
// The chat writes a running turn makes (its tool steps, questions, streamed
// reply and the agent's thread), each under the lock of the turn's operation
// and only while the turn is not cancelled: once the cancel flag is set,
// every write here is refused with "local_director_cancelled" and changes
// nothing. A write that found the flag clear completes even when the flag
// is set meanwhile.
//
// The writes reach the chat store through `SessionChatStore`. Today its one
// implementation, `SqlSessionChatStore`, writes the chats and messages tables
// of the local database directly; the chat store's own operations take its
// place when they land.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "director/io/turn_operation.hpp"
#include "state/sqlite.hpp"

namespace zembrook::director {

class SessionChatStore {
public:
    virtual ~SessionChatStore() = default;
    // The new message's id. Errors: "message_content_invalid", "chat_not_found",
    // "local_database_failed:…".
    virtual Result<std::string> append_message(std::string_view chat_id, std::string_view role,
                                               std::string_view content) = 0;
    // Rewrites a message of that role. Errors: "message_content_invalid",
    // "message_not_found".
    virtual Status rewrite_message(std::string_view chat_id, std::string_view message_id, std::string_view role,
                                   std::string_view content) = 0;
    // Errors: "app_server_thread_id_invalid", "chat_not_found".
    virtual Status set_thread_id(std::string_view chat_id, std::string_view thread_id) = 0;
};

inline constexpr std::size_t kLongestMessageBytes = 200000;

// "UPDATE messages SET content=?1, revision=revision+1 WHERE id=?2 AND
// chat_id=?3 AND role='system'" with the content trimmed.
Status rewrite_system_message(sql::Connection& db, std::string_view chat_id, std::string_view message_id,
                              std::string_view content);
// The chat's agent thread: 1 to 512 bytes of letters, digits, "-", ".",
// ":", "_"; "app_server_thread_id_invalid" otherwise.
Status set_chat_thread_id(sql::Connection& db, std::string_view chat_id, std::string_view thread_id);

class SqlSessionChatStore final : public SessionChatStore {
public:
    explicit SqlSessionChatStore(sql::Connection& db) : db_(db) {}
    Result<std::string> append_message(std::string_view chat_id, std::string_view role,
                                       std::string_view content) override;
    Status rewrite_message(std::string_view chat_id, std::string_view message_id, std::string_view role,
                           std::string_view content) override;
    Status set_thread_id(std::string_view chat_id, std::string_view thread_id) override;

private:
    sql::Connection& db_;
};

Result<std::string> append_session_system_message(const TurnOperationHandle& turn, SessionChatStore& store,
                                                  std::string_view chat_id, std::string_view content);
Result<std::string> append_session_assistant_message(const TurnOperationHandle& turn, SessionChatStore& store,
                                                     std::string_view chat_id, std::string_view content);
Status rewrite_session_system_message(const TurnOperationHandle& turn, SessionChatStore& store,
                                      std::string_view chat_id, std::string_view message_id, std::string_view content);
// The streamed reply's later versions rewrite its assistant message.
Status rewrite_session_assistant_message(const TurnOperationHandle& turn, SessionChatStore& store,
                                         std::string_view chat_id, std::string_view message_id,
                                         std::string_view content);
Status save_session_thread_id(const TurnOperationHandle& turn, SessionChatStore& store, std::string_view chat_id,
                              std::string_view thread_id);

}  // namespace zembrook::director
