#pragma once
// Long folder work the page may stop: copies, conversions and zip unpacking
// run under a check id the page picked, and `cancel_folder_check` raises the
// flag registered under that id from another call. Also the folder check of
// commands that take a folder the user picked.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/stop_check.hpp"

namespace zembrook::engines {

// The answer of the check callbacks once a check was cancelled.
inline constexpr std::string_view kFolderCheckCancelled = "folder_check_cancelled";

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// A registered check. Dropping it removes its id from the registry, but only
// while the registry still holds this registration's own flag: a later
// command that reused the id keeps its entry.
class FolderCheck {
public:
    FolderCheck(std::optional<std::string> id, CancelFlag flag);
    ~FolderCheck();
    FolderCheck(FolderCheck&&) noexcept;
    FolderCheck& operator=(FolderCheck&&) = delete;
    FolderCheck(const FolderCheck&) = delete;
    FolderCheck& operator=(const FolderCheck&) = delete;

    const CancelFlag& flag() const { return flag_; }
    bool cancelled() const { return flag_->load(std::memory_order_acquire); }
    // "folder_check_cancelled" once the flag is raised.
    Status check() const;
    // The same, as a stop check for the project file layer's long operations.
    StopCheck stop_check() const;

private:
    std::optional<std::string> id_;
    CancelFlag flag_;
};

// A fresh flag, recorded under `id` when one is given (replacing an older
// entry of the same id).
FolderCheck register_folder_check(std::optional<std::string> id);

// Raises the flag registered under `id`; false when none is.
bool cancel_folder_check(std::string_view id);

// Whether the registry holds `id` (tests and diagnostics).
bool folder_check_registered(std::string_view id);

// A folder the user picked, as the commands work on it.
struct SelectedFolder {
    std::string path;  // canonical: links, "." and ".." resolved
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// "selected_folder_unavailable:<os error>", "selected_folder_metadata_failed:<os error>"
// or "selected_folder_is_not_directory".
Result<SelectedFolder> read_selected_folder_identity(std::string_view path);

}  // namespace zembrook::engines
