#include "chats/chat_deletion.hpp"

#include <cstdio>
#include <algorithm>
#include <set>
#include <thread>

#include "chats/chat_store.hpp"
#include "director/running_turns.hpp"
#include "state/local_db.hpp"
#include "state/settings.hpp"

namespace zembrook {

Result<ChatDeletionAnswer> delete_chats_body(const std::filesystem::path& db_path,
                                             const std::filesystem::path& data_folder,
                                             const std::vector<std::string>& chat_ids, const ChatBusy& busy,
                                             DeletionTiming timing) {
    if (chat_ids.empty() || chat_ids.size() > kMostChatsDeletedAtOnce) return fail("chat_delete_count_invalid");
    std::set<std::string_view> seen;
    for (const auto& id : chat_ids) {
        if (!director::is_history_chat_id(id)) return fail("chat_delete_id_invalid");
        if (!seen.insert(id).second) return fail("chat_delete_duplicate");
    }
    bool waited = false;
    auto deadline = std::chrono::steady_clock::now() + timing.busy_limit;
    while (std::any_of(chat_ids.begin(), chat_ids.end(), [&](const std::string& id) { return busy(id); })) {
        if (std::chrono::steady_clock::now() >= deadline) return fail("local_director_history_maintenance_timeout");
        waited = true;
        std::this_thread::sleep_for(timing.busy_poll);
    }
    {
        auto db = TRY(open_local_state_db(db_path));
        auto transaction = TRY(sql::Transaction::begin(db, sql::TransactionKind::Immediate));
        for (const auto& id : chat_ids) {
            TRY(sql::execute(db, "DELETE FROM chats WHERE id=?1", id));
            TRY(sql::execute(db,
                             "INSERT INTO settings(key,value) VALUES(?1,?2)"
                             " ON CONFLICT(key) DO UPDATE SET value=excluded.value",
                             std::string(setting_keys::kDirectorHistoryCleanupChatPrefix) + id, id));
        }
        TRY_STATUS(transaction.commit());
    }
    ChatDeletionAnswer answer;
    answer.deleted_chat_ids = chat_ids;
    answer.history_cleanup = "pending";
    if (!waited) {
        bool complete = true;
        for (const auto& id : chat_ids) {
            if (auto cleaned = director::clean_chat_history(db_path, data_folder, id, timing.lock); !cleaned) {
                std::fprintf(stderr, "director_history_cleanup_pending:%s:%s\n", id.c_str(), cleaned.error().c_str());
                complete = false;
            }
        }
        if (complete) answer.history_cleanup = "complete";
    }
    return answer;
}

bool chat_has_live_turn(const std::filesystem::path& db_path, std::string_view chat_id) {
    auto db = open_local_state_db(db_path);
    if (!db) return true;
    auto live = find_active_chat_turn(*db, chat_id);
    return !live || live->has_value();
}

bool chat_busy(const AppState& state, std::string_view chat_id) {
    const auto* turns = state.service<director::RunningTurns>();
    return (turns && turns->running_for_chat(chat_id)) || chat_has_live_turn(state.local_db_path(), chat_id);
}

void announce_chats_deleted(const std::vector<std::string>& chat_ids) {
    if (chat_ids.empty()) return;
    // The bus hands the payload to every window's sink and cannot fail.
    ipc::emit(kChatsDeletedEvent, ChatsDeleted{chat_ids});
}

}  // namespace zembrook

// The codecs of the records chat_deletion.hpp declares.
namespace zembrook {
ZEMBROOK_RECORD_CODEC(ChatDeletionAnswer);
ZEMBROOK_RECORD_CODEC(ChatsDeleted);
}  // namespace zembrook
