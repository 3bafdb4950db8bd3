#pragma once
// Deleting chats for good: their rows (messages, attachments, turns and side
// rows go with them through the foreign keys) in one transaction that also
// marks each chat's director history for clean-up, then the history itself
// under the lifecycle lock (director/chat_history.hpp).
//
// What it does not do today: the hosted editor never shows a chat in this
// build, so none is moved off a deleted one; play-pack share work and
// turn-undo records are not kept per chat yet, so there are no leftovers to
// remove.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "codec/record.hpp"
#include "director/chat_history.hpp"
#include "ipc/app_state.hpp"
#include "ipc/event_bus.hpp"

namespace zembrook {

struct ChatDeletionAnswer {
    std::string schema_version = "zembrook.localChatDelete.v1";
    std::vector<std::string> deleted_chat_ids;
    std::string history_cleanup;  // "complete" or "pending"
};
ZEMBROOK_RECORD(ChatDeletionAnswer,
    required<&R::schema_version>("schemaVersion"),
    required<&R::deleted_chat_ids>("deletedChatIds"),
    required<&R::history_cleanup>("historyCleanup"));
ZEMBROOK_RECORD_IN_SOURCE(ChatDeletionAnswer);

struct ChatsDeleted {
    std::vector<std::string> chat_ids;
};
ZEMBROOK_RECORD(ChatsDeleted, required<&R::chat_ids>("chatIds"));
ZEMBROOK_RECORD_IN_SOURCE(ChatsDeleted);

inline constexpr ipc::EventEntry kChatsDeletedEvent = ipc::event<ChatsDeleted>("desktop:chats_deleted");

inline constexpr std::size_t kMostChatsDeletedAtOnce = 500;

// Whether a turn still works in the chat (the deletion waits for it).
using ChatBusy = std::function<bool(std::string_view chat_id)>;

struct DeletionTiming {
    std::chrono::milliseconds busy_limit{30000};
    std::chrono::milliseconds busy_poll{50};
    director::HistoryLockTiming lock;
};

// Errors: "chat_delete_count_invalid", "chat_delete_id_invalid",
// "chat_delete_duplicate", "local_director_history_maintenance_timeout", the
// database's texts. When the deletion had to wait for a busy chat, the
// history is left to the next start ("pending").
Result<ChatDeletionAnswer> delete_chats_body(const std::filesystem::path& db_path,
                                             const std::filesystem::path& data_folder,
                                             const std::vector<std::string>& chat_ids, const ChatBusy& busy,
                                             DeletionTiming timing = {});

// Least form of "a turn works in this chat": a live turn row (pending or
// cancelling, with its user message). A database that cannot be read counts
// as busy, so the deletion waits rather than pull rows from under a turn.
bool chat_has_live_turn(const std::filesystem::path& db_path, std::string_view chat_id);

// The accessor the deletion waits on: the director's running turns say the
// chat's turn runs, or (least form until the turn driver keeps them there)
// the chat has a live turn row.
bool chat_busy(const AppState& state, std::string_view chat_id);

// Tells every window; nothing for an empty list.
void announce_chats_deleted(const std::vector<std::string>& chat_ids);

}  // namespace zembrook
