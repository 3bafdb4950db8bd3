#pragma once
// Reading the resources folder: every read goes through the descriptor of the
// folder that the installed-resources record holds, one path component at a
// time, never through a link, and each file's state is compared before and
// after it is used. The trust checks (the start-up proof, the pinned Godot)
// are built from these primitives.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "base/result.hpp"
#include "path_policy/owned_fd.hpp"

namespace zembrook {

// What identifies a file's content without reading it: if any of these
// changed, the file may have changed.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::uint64_t links = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    std::int64_t changed_seconds = 0;
    std::int64_t changed_nanoseconds = 0;
    std::uint32_t mode = 0;

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(const struct stat& st);

// The state of an open descriptor, or the OS error text.
Result<FileIdentity> identity_of_fd(int fd);

inline bool same_file_state(const FileIdentity& a, const FileIdentity& b) { return a == b; }

// Sizes and counts of a walk stop at the largest value instead of wrapping.
inline std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// Opens a relative path beneath a held folder one component at a time with
// O_NOFOLLOW, every component but the last as a folder; the last read-only
// and non-blocking (as a folder when `folder_only`). A path with no, an
// empty, "." or ".." component: "resource_path_invalid". Otherwise the first
// failing open's OS error (a link shows as "Too many levels of symbolic
// links", or "Not a directory" where a folder was demanded).
Result<UniqueFd> open_below_root(int root, std::string_view path, bool folder_only = false);

// Reads from the current position to the end in 1 MiB chunks.
Result<std::string> sha256_of_open_file(int fd);

// The names in the folder, without "." and "..", sorted by bytes; a name that
// is not UTF-8 gives "utf8".
Result<std::vector<std::string>> list_directory_names(int folder);

struct InventoryEntry {
    std::string relative_path;
    std::string sha256;  // empty when the walk does not hash
    FileIdentity identity;
};

struct WalkSettings {
    std::string label;  // every error is "<label>_inventory_..."
    std::uint64_t max_files = 0;
    std::uint64_t max_entries = 0;
    std::uint64_t max_bytes = 0;
    std::uint64_t max_depth = 0;
    bool hash = false;
    // Called with "directory_snapshot", "entry_opened" and
    // "directory_before_resnapshot" and the relative path concerned, so a
    // test can change the tree between the steps.
    std::function<void(std::string_view step, std::string_view path)> observer;
};

struct WalkState {
    std::uint64_t entries_seen = 0;
    std::uint64_t total_bytes = 0;
    std::set<std::string> folders;
    std::vector<InventoryEntry> files;
};

// Walks a folder: regular files with one link and folders only, each entry's
// state unchanged while it was open, each folder's listing and state the same
// before and after its entries. Errors: "<label>_inventory_failed:<error>",
// "_special_entry", "_entry_limit_exceeded", "_hardlink_rejected",
// "_file_limit_exceeded", "_byte_limit_exceeded", "_depth_exceeded",
// "_entry_changed", "_directory_changed".
Status walk_inventory(int folder, std::string_view relative, const WalkSettings& settings, WalkState& state);

// The digest of files by path, size and content:
// SHA-256("ZEMBROOK_VAVA662_RESOURCE_TREE_V1" NUL, then per entry
// path NUL size NUL sha256 LF), entries in the order given.
std::string resource_tree_sha256(const std::vector<InventoryEntry>& sorted_entries);

// Every proper ancestor folder of every member ("a/b/c" adds "a" and "a/b").
std::set<std::string> add_ancestor_directories(std::set<std::string> paths);

}  // namespace zembrook
