#include "chats/renumber_heal.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "chats/chat_store.hpp"
#include "path_policy/metadata.hpp"
#include "path_policy/owned_fd.hpp"
#include "path_policy/rename_move.hpp"
#include "path_policy/root_handle.hpp"
#include "runtime/project_dir_name.hpp"
#include "runtime/stage_lock.hpp"
#include "state/local_db.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;

bool same_folder_path(std::string_view a, std::string_view b) { return fs::path(a) == fs::path(b); }

void say(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
}

std::string pair_text(const UnixFileIdentity& from, const UnixFileIdentity& to) {
    return fmt::format("device={}->{}:inode={}", from.device, to.device, from.inode);
}

// Phase 1: chats whose folder is still there under the same inode and at the
// recorded path, but on another device number now.
std::vector<RenumberCandidate> find_candidates(const std::vector<ChatRecord>& chats) {
    std::vector<RenumberCandidate> out;
    for (const auto& chat : chats) {
        auto recorded = parse_file_identity_key(chat.folder_filesystem_identity);
        if (!recorded) continue;
        const auto* old = std::get_if<UnixFileIdentity>(&*recorded);
        if (old == nullptr) continue;
        struct stat st {};
        if (::lstat(chat.folder_path.c_str(), &st) != 0) continue;
        if (static_cast<std::uint64_t>(st.st_dev) == old->device || static_cast<std::uint64_t>(st.st_ino) != old->inode)
            continue;
        auto root = open_project_root(chat.folder_path);
        if (!root) continue;
        if (!same_folder_path(root->path, chat.folder_path) || root->inode != old->inode || root->device == old->device)
            continue;
        out.push_back({*old, {root->device, root->inode}, chat.folder_path});
    }
    return out;
}

// Phase 2: the pairs whose re-binding nothing contradicts, each once.
std::vector<std::pair<UnixFileIdentity, UnixFileIdentity>> unambiguous_pairs(
    const std::vector<RenumberCandidate>& candidates, const std::vector<ChatRecord>& chats) {
    std::vector<std::pair<UnixFileIdentity, UnixFileIdentity>> pairs;
    for (std::size_t at = 0; at < candidates.size(); ++at) {
        auto why = renumber_ambiguity(candidates, at, chats);
        if (why.disagrees || why.swapped || why.taken) {
            say(fmt::format("project_folder_renumber_heal_ambiguous:disagrees={}:swapped={}:taken={}", why.disagrees,
                            why.swapped, why.taken));
            continue;
        }
        std::pair pair{candidates[at].from, candidates[at].to};
        if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(pair);
    }
    return pairs;
}

// One per-project folder of the data folder to move, relative to it.
struct Move {
    std::string_view label;
    std::string from;
    std::string to;
    std::uint64_t inode = 0;
};

struct Healed {
    std::int64_t chats = 0;
    std::size_t moved = 0;
    std::vector<std::string_view> kept_both;
};

std::string per_project_folder(std::string_view label, const FilesystemIdentity& identity) {
    if (label == "stage_contract_mirror") return stage_contract_mirror_path(fs::path(), identity).string();
    std::string_view parent = label == "asset_transactions" ? "asset-transactions-v1" : "stage-reconcile-v1";
    return std::string(parent) + "/" + format_project_dir_name(identity);
}

constexpr std::string_view kLabels[] = {"asset_transactions", "stage_reconcile", "stage_contract_mirror"};

// A rename reported as failed may still have happened (the folder sync
// after it failed): then it is undone with the others.
bool moved_all_the_same(const ProjectRootHandle& data, const Move& move) {
    auto source = stat_rooted_child(data, move.from);
    auto destination = stat_rooted_child(data, move.to);
    return source && !*source && destination && *destination && (*destination)->inode == move.inode;
}

void undo_moves(const ProjectRootHandle& data, const std::vector<Move>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) (void)rename_rooted_new(data, it->to, it->from);
}

Result<Healed> heal_pair(const fs::path& db_path, const fs::path& data_folder, const UnixFileIdentity& from,
                         const UnixFileIdentity& to) {
    Healed healed;
    std::vector<Move> plan;
    for (auto label : kLabels) {
        Move move{label, per_project_folder(label, from), per_project_folder(label, to)};
        struct stat old_st {};
        struct stat new_st {};
        bool old_present = ::lstat((data_folder / move.from).c_str(), &old_st) == 0;
        bool new_present = ::lstat((data_folder / move.to).c_str(), &new_st) == 0;
        if (!old_present) continue;
        if (new_present) {
            healed.kept_both.push_back(label);
            continue;
        }
        move.inode = static_cast<std::uint64_t>(old_st.st_ino);
        plan.push_back(std::move(move));
    }
    std::optional<ProjectRootHandle> data;
    if (!plan.empty()) data = TRY(open_project_root(data_folder.string()));

    auto db = TRY(open_local_state_db(db_path));
    TRY_STATUS(db.exec("BEGIN IMMEDIATE"));
    auto roll_back = [&db] {
        if (db.in_transaction()) (void)db.exec("ROLLBACK");
    };
    auto changed = rebind_project_filesystem_identity(db, from, to);
    if (!changed) {
        roll_back();
        return fail(changed.error());
    }
    healed.chats = *changed;
    std::vector<Move> made;
    for (const auto& move : plan) {
        auto renamed = rename_rooted_new(*data, move.from, move.to);
        if (!renamed) {
            if (moved_all_the_same(*data, move)) made.push_back(move);
            undo_moves(*data, made);
            roll_back();
            return fail(fmt::format("project_folder_renumber_move_failed:{}:{}", move.label, renamed.error()));
        }
        made.push_back(move);
    }
    auto committed = db.exec("COMMIT");
    roll_back();
    if (!committed) {
        if (data) undo_moves(*data, made);
        return fail(committed.error());
    }
    healed.moved = made.size();
    return healed;
}

}  // namespace

RenumberAmbiguity renumber_ambiguity(const std::vector<RenumberCandidate>& candidates, std::size_t index,
                                     const std::vector<ChatRecord>& chats) {
    const auto& candidate = candidates.at(index);
    RenumberAmbiguity why;
    for (const auto& other : candidates) {
        if (other.from == candidate.from && !(other.to == candidate.to)) why.disagrees = true;
        if (other.from == candidate.to) why.swapped = true;
    }
    std::string new_key = format_file_identity_key(candidate.to);
    for (const auto& chat : chats) {
        if (chat.folder_filesystem_identity == new_key && !same_folder_path(chat.folder_path, candidate.folder_path))
            why.taken = true;
    }
    return why;
}

Result<std::int64_t> rebind_project_filesystem_identity(sql::Connection& db, const FilesystemIdentity& from,
                                                        const FilesystemIdentity& to) {
    std::string old_key = format_file_identity_key(from);
    std::string new_key = format_file_identity_key(to);
    auto chats = TRY(sql::execute(db, "UPDATE chats SET folder_filesystem_identity=?2 WHERE folder_filesystem_identity=?1",
                                  old_key, new_key));
    for (std::string_view table : {"director_operations", "stage_capability_operations", "asset_provenance_anchors"}) {
        TRY(sql::execute(db,
                         fmt::format("UPDATE {} SET project_filesystem_identity=?2 WHERE project_filesystem_identity=?1",
                                     table),
                         old_key, new_key));
    }
    return chats;
}

namespace {

struct PassOutcome {
    std::size_t healed_pairs = 0;
    bool settled = false;  // no chat was a candidate
};

PassOutcome heal_pass(const fs::path& db_path, const fs::path& data_folder, const std::vector<ChatRecord>& chats) {
    auto candidates = find_candidates(chats);
    if (candidates.empty()) return {0, true};
    std::size_t healed_pairs = 0;
    for (const auto& [from, to] : unambiguous_pairs(candidates, chats)) {
        std::string which = pair_text(from, to);
        auto lock = acquire_stage_lock(data_folder / "stage-locks-v1", to, "project_rename");
        if (!lock) {
            say("project_folder_renumber_heal_failed:" + which + ":" + lock.error());
            continue;
        }
        if (!lock->has_value()) {
            say("project_folder_renumber_heal_deferred:" + which + ":project_lock_busy");
            continue;
        }
        auto healed = heal_pair(db_path, data_folder, from, to);
        if (!healed) {
            release_stage_lock(**lock);
            say("project_folder_renumber_heal_failed:" + which + ":" + healed.error());
            continue;
        }
        if (auto rebound = rebind_stage_contract_mirror(stage_contract_mirror_path(data_folder, to), from, to); !rebound)
            say("project_folder_renumber_mirror_rebind_failed:" + rebound.error());
        release_stage_lock(**lock);
        std::string kept;
        for (auto label : healed->kept_both) {
            if (!kept.empty()) kept += ',';
            kept += label;
        }
        say(fmt::format("project_folder_renumber_healed:{}:chats={}:moved={}:kept_both={}", which, healed->chats,
                        healed->moved, kept.empty() ? "none" : kept));
        ++healed_pairs;
    }
    return {healed_pairs, false};
}

// What the last settled pass saw. A device number changes only when a disk
// is mounted again, and the kernel marks /proc/self/mountinfo when the mount
// table changes, so until then a settled chat list needs no second look.
struct RenumberWatch {
    std::mutex mutex;
    bool opened = false;
    UniqueFd mounts;
    bool settled = false;
    std::vector<std::pair<std::string, std::string>> chats;  // folder path, identity key
};

RenumberWatch& renumber_watch() {
    static RenumberWatch watch;
    return watch;
}

// True on the first call, on any error, and once after each mount-table change.
bool mounts_changed(RenumberWatch& watch) {
    if (!watch.opened) {
        watch.opened = true;
        watch.mounts = UniqueFd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
        return true;
    }
    if (!watch.mounts) return true;
    pollfd ready{watch.mounts.get(), POLLPRI, 0};
    return ::poll(&ready, 1, 0) != 0;
}

bool same_chats(const std::vector<std::pair<std::string, std::string>>& seen, const std::vector<ChatRecord>& chats) {
    if (seen.size() != chats.size()) return false;
    for (std::size_t at = 0; at < chats.size(); ++at) {
        if (seen[at].first != chats[at].folder_path || seen[at].second != chats[at].folder_filesystem_identity)
            return false;
    }
    return true;
}

}  // namespace

std::size_t heal_renumbered_project_folders(const fs::path& db_path, const fs::path& data_folder,
                                            const std::vector<ChatRecord>& chats) {
    return heal_pass(db_path, data_folder, chats).healed_pairs;
}

std::size_t heal_renumbered_project_folders_when_due(const fs::path& db_path, const fs::path& data_folder,
                                                     const std::vector<ChatRecord>& chats) {
    auto& watch = renumber_watch();
    {
        std::lock_guard lock(watch.mutex);
        bool changed = mounts_changed(watch);
        if (!changed && watch.settled && same_chats(watch.chats, chats)) return 0;
        watch.settled = false;
    }
    auto outcome = heal_pass(db_path, data_folder, chats);
    if (outcome.settled) {
        std::lock_guard lock(watch.mutex);
        watch.settled = true;
        watch.chats.clear();
        for (const auto& chat : chats) watch.chats.emplace_back(chat.folder_path, chat.folder_filesystem_identity);
    }
    return outcome.healed_pairs;
}

void heal_renumbered_project_folders_at_startup(const fs::path& db_path, const fs::path& data_folder) {
    auto db = open_local_state_db(db_path);
    if (!db) {
        say("project_folder_renumber_heal_failed:" + db.error());
        return;
    }
    auto chats = list_chats(*db);
    if (!chats) {
        say("project_folder_renumber_heal_failed:" + chats.error());
        return;
    }
    *db = sql::Connection();
    heal_renumbered_project_folders(db_path, data_folder, *chats);
}

}  // namespace zembrook
