#include "chats/session_chat_store.hpp"

#include "chats/chat_store.hpp"

namespace zembrook {

Result<std::string> ChatStoreSessionWrites::append_message(std::string_view chat_id, std::string_view role,
                                                           std::string_view content) {
    auto stored = TRY(append_chat_message(db_, chat_id, role, content, {}));
    return std::move(stored.id);
}

Status ChatStoreSessionWrites::rewrite_message(std::string_view chat_id, std::string_view message_id,
                                               std::string_view role, std::string_view content) {
    return rewrite_chat_message(db_, chat_id, message_id, role, content);
}

Status ChatStoreSessionWrites::set_thread_id(std::string_view chat_id, std::string_view thread_id) {
    return write_chat_thread_id(db_, chat_id, thread_id);
}

}  // namespace zembrook
