#pragma once
// The stage lock: one exclusive lock file per game project in the data
// folder's "stage-locks-v1", taken without waiting by the work that reshapes
// the program's own per-project folders (the renumber heal as
// "project_rename", asset recovery as "asset_recovery"). A process-wide
// registry remembers which holder name holds which lock file, so a waiting
// taker can say who is in the way.
//
// The lock is flock's: it belongs to the open file, so it excludes other
// processes and a second open of the same file in this process alike. The
// lock file is never read, written or deleted; the next taker reuses it. The
// folder is made 0700 and the file 0600, both opened without following a
// link; exiting drops every lock with its descriptor.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/fs_identity.hpp"
#include "path_policy/owned_fd.hpp"

namespace zembrook {

// A held stage lock. Moved, not copied; dropping a guard that is still held
// releases it (release_stage_lock) and closes the file.
class StageLock {
public:
    StageLock(std::filesystem::path path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
    StageLock(StageLock&&) noexcept = default;
    StageLock& operator=(StageLock&&) = delete;
    StageLock(const StageLock&) = delete;
    StageLock& operator=(const StageLock&) = delete;
    ~StageLock();

    const std::filesystem::path& path() const { return path_; }
    bool held() const { return static_cast<bool>(fd_); }

private:
    friend void release_stage_lock(StageLock& lock);
    std::filesystem::path path_;
    UniqueFd fd_;
};

// The held lock, or none when another holder (another process, or another
// open of the file in this process) has it: busy is not an error and holds
// nothing. Errors: "stage_lock_root_failed:<error>" (the folder could not be
// made, or is a link or not this user's), "stage_population_lock_open_failed:
// <error>", "stage_population_lock_failed:<error>". No failure leaves a
// descriptor open or a registry entry behind.
Result<std::optional<StageLock>> acquire_stage_lock(const std::filesystem::path& stage_locks_folder,
                                                    const FilesystemIdentity& identity, std::string_view holder);

// Removes the registry entry, unlocks the file (an unlock error is ignored)
// and closes it. A second release does nothing.
void release_stage_lock(StageLock& lock);

// The holder name this process holds the lock file under, if any.
std::optional<std::string> stage_lock_holder(const std::filesystem::path& lock_file);

}  // namespace zembrook
