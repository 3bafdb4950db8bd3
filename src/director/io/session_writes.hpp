#pragma once
// The chat writes a running turn makes (its tool steps, questions, streamed
// reply and the agent's thread), each under the lock of the turn's operation
// and only while the turn is not cancelled: once the cancel flag is set,
// every write here is refused with "local_director_cancelled" and changes
// nothing. A write that found the flag clear completes even when the flag
// is set meanwhile.
//
// The writes reach the chat store through `SessionChatStore`; its
// implementation is the chats area's `ChatStoreSessionWrites`
// (src/chats/session_chat_store.hpp), which the turn's starter hands in, since
// the chats area builds on this one.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "director/io/turn_operation.hpp"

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
