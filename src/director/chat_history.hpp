#pragma once
// The director's stored history of chats: the per-chat context file
// ("chat-context/<id>.json" in the data folder) and the agent's session
// folder ("codex-app-server-v1/sessions/<id>"). Every maintenance of it holds
// the lifecycle lock, an advisory lock on
// "codex-app-server-v1/.director-history-lifecycle.lock", so it excludes
// other threads and other processes alike.
//
// Deleting a chat leaves a marker setting row
// ("director-history-cleanup-pending-v1:chat:<id>", value the id) in the same
// transaction that deletes its rows; the clean-up removes the marker once the
// history is gone, and start-up finishes every marker left by a run that
// stopped in between.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/owned_fd.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::director {

inline constexpr std::string_view kHistoryFolder = "codex-app-server-v1";
inline constexpr std::string_view kHistoryLockName = ".director-history-lifecycle.lock";

struct HistoryLockTiming {
    std::chrono::milliseconds deadline{10000};
    std::chrono::milliseconds retry{100};
};

// The history folder of the data folder, made 0700 when missing and bound.
Result<ProjectRootHandle> open_director_history_folder(const std::filesystem::path& data_folder);

// The held lock: an open file whose closing releases it. Errors:
// "local_director_history_lock_invalid:<error>" (the file cannot be opened
// or created, or is not a 0600 regular file of this user),
// "local_director_history_lock_busy" (held elsewhere past the deadline),
// "local_director_history_lock_failed".
Result<UniqueFd> acquire_director_history_lock(const ProjectRootHandle& history_folder, HistoryLockTiming timing = {});

// "chat_" followed by 1 or more ASCII letters, digits, "-" or "_", at most
// 128 characters in all: the only ids that name history files.
bool is_history_chat_id(std::string_view chat_id);

// Removes the chat's context file and session folder under the lock (gone
// already counts as removed), then the chat's marker row.
Status clean_chat_history(const std::filesystem::path& db_path, const std::filesystem::path& data_folder,
                          std::string_view chat_id, HistoryLockTiming timing = {});

// Start-up: finishes the clean-up of every marked chat whose rows are gone.
// A marker whose clean-up fails stays for the next run and is written to
// standard error; nothing here fails the start.
Status recover_director_history(const std::filesystem::path& db_path, const std::filesystem::path& data_folder);

}  // namespace zembrook::director
