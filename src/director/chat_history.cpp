#include "director/chat_history.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include "base/os_error.hpp"
#include "base/own_files.hpp"
#include "path_policy/bounded_scan.hpp"
#include "path_policy/lock_files.hpp"
#include "path_policy/removal.hpp"
#include "path_policy/tree_removal.hpp"
#include "state/local_db.hpp"
#include "state/settings.hpp"

namespace zembrook::director {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLongestChatIdBytes = 128;
// A session folder is the agent's own record of one chat; these bound the
// removal like every other tree walk of ours.
constexpr std::uint64_t kMostSessionEntries = 200000;
constexpr std::uint64_t kMostSessionDepth = 64;

bool lstat_missing(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool says_missing(std::string_view text) {
    return text.find("No such file") != std::string_view::npos || text.find("os error 2)") != std::string_view::npos;
}
bool says_exists(std::string_view text) {
    return text.find("File exists") != std::string_view::npos || text.find("os error 17)") != std::string_view::npos;
}

Status remove_context_file(const fs::path& data_folder, std::string_view chat_id) {
    fs::path folder = data_folder / "chat-context";
    if (lstat_missing(folder)) return {};
    auto root = TRY(open_project_root(folder.string()));
    std::string name = std::string(chat_id) + ".json";
    if (auto removed = remove_rooted_file(root, name); !removed && !says_missing(removed.error())) return removed;
    return {};
}

Status remove_session_folder(const fs::path& data_folder, std::string_view chat_id) {
    fs::path sessions = data_folder / kHistoryFolder / "sessions";
    if (lstat_missing(sessions / std::string(chat_id))) return {};
    auto sessions_root = TRY(open_project_root(sessions.string()));
    {
        auto session = TRY(open_project_root((sessions / std::string(chat_id)).string()));
        TRY_STATUS(remove_rooted_tree(session, kMostSessionEntries, kNoLimit, kMostSessionDepth));
    }
    return remove_rooted_directory(sessions_root, chat_id);
}

std::string marker_key(std::string_view chat_id) {
    return std::string(setting_keys::kDirectorHistoryCleanupChatPrefix) + std::string(chat_id);
}

}  // namespace

bool is_history_chat_id(std::string_view chat_id) {
    if (!chat_id.starts_with("chat_") || chat_id.size() <= 5 || chat_id.size() > kLongestChatIdBytes) return false;
    for (char c : chat_id.substr(5)) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

Result<ProjectRootHandle> open_director_history_folder(const fs::path& data_folder) {
    fs::path folder = data_folder / kHistoryFolder;
    TRY_STATUS(create_own_folder(folder));
    return open_project_root(folder.string());
}

Result<UniqueFd> acquire_director_history_lock(const ProjectRootHandle& history_folder, HistoryLockTiming timing) {
    auto opened = open_rooted_lock_file(history_folder, kHistoryLockName, false);
    if (!opened && says_missing(opened.error())) {
        opened = open_rooted_lock_file(history_folder, kHistoryLockName, true);
        // Another holder made it first: take theirs.
        if (!opened && says_exists(opened.error())) opened = open_rooted_lock_file(history_folder, kHistoryLockName, false);
    }
    if (!opened) return fail("local_director_history_lock_invalid:" + opened.error());
    UniqueFd fd = std::move(*opened);
    auto deadline = std::chrono::steady_clock::now() + timing.deadline;
    while (true) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno != EWOULDBLOCK && errno != EINTR) return fail("local_director_history_lock_failed");
        if (std::chrono::steady_clock::now() >= deadline) return fail("local_director_history_lock_busy");
        std::this_thread::sleep_for(timing.retry);
    }
}

Status clean_chat_history(const fs::path& db_path, const fs::path& data_folder, std::string_view chat_id,
                          HistoryLockTiming timing) {
    if (!is_history_chat_id(chat_id)) return fail("chat_delete_id_invalid");
    auto history = TRY(open_director_history_folder(data_folder));
    auto lock = TRY(acquire_director_history_lock(history, timing));
    TRY_STATUS(remove_context_file(data_folder, chat_id));
    TRY_STATUS(remove_session_folder(data_folder, chat_id));
    auto db = TRY(open_local_state_db(db_path));
    TRY(sql::execute(db, "DELETE FROM settings WHERE key=?1", marker_key(chat_id)));
    return {};
}

Status recover_director_history(const fs::path& db_path, const fs::path& data_folder) {
    std::vector<std::string> marked;
    {
        auto db = open_local_state_db(db_path);
        if (!db) {
            std::fprintf(stderr, "director_history_recovery_skipped:%s\n", db.error().c_str());
            return {};
        }
        // Markers of chats whose rows are still there belong to a deletion
        // that never committed; they cannot exist, since the marker is
        // written in the deleting transaction, but such a row is left alone.
        auto rows = db->prepare(
            "SELECT value FROM settings WHERE substr(key,1,?1)=?2 AND value NOT IN (SELECT id FROM chats)");
        if (!rows) return {};
        auto prefix = setting_keys::kDirectorHistoryCleanupChatPrefix;
        if (!rows->bind_all(static_cast<std::int64_t>(prefix.size()), prefix)) return {};
        while (true) {
            auto more = rows->step();
            if (!more || !*more) break;
            marked.push_back(rows->column_text(0));
        }
    }
    for (const auto& chat_id : marked) {
        if (!is_history_chat_id(chat_id)) {
            std::fprintf(stderr, "director_history_marker_invalid\n");
            continue;
        }
        if (auto cleaned = clean_chat_history(db_path, data_folder, chat_id); !cleaned)
            std::fprintf(stderr, "director_history_cleanup_pending:%s:%s\n", chat_id.c_str(), cleaned.error().c_str());
    }
    return {};
}

}  // namespace zembrook::director
