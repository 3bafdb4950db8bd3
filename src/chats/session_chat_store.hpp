#pragma once
// The chat writes of a running turn (its steps, questions, streamed reply and
// the agent's thread) made through the chat store, so a turn's messages get
// the same ids, trimming, limits and chat dating as every other message.
// The director's session holds it as its `SessionChatStore`.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "director/io/session_writes.hpp"
#include "state/sqlite.hpp"

namespace zembrook {

class ChatStoreSessionWrites final : public director::SessionChatStore {
public:
    explicit ChatStoreSessionWrites(sql::Connection& db) : db_(db) {}
    Result<std::string> append_message(std::string_view chat_id, std::string_view role,
                                       std::string_view content) override;
    Status rewrite_message(std::string_view chat_id, std::string_view message_id, std::string_view role,
                           std::string_view content) override;
    Status set_thread_id(std::string_view chat_id, std::string_view thread_id) override;

private:
    sql::Connection& db_;
};

}  // namespace zembrook
