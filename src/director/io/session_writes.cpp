#include "director/io/session_writes.hpp"

namespace zembrook::director {
namespace {

// Runs one write under the operation's lock, refused once cancelled.
template <class Write>
auto guarded(const TurnOperationHandle& turn, Write&& write) -> decltype(write()) {
    std::lock_guard lock(turn.state->mutex);
    if (turn.state->cancelled.load()) return fail("local_director_cancelled");
    return write();
}

}  // namespace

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
