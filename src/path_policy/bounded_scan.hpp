#pragma once
// The layer's one recursive walk: every file and folder below a root, held by
// descriptor, never following a symbolic link, bounded by entries, bytes and
// depth. A limit ends the walk with an error; it never returns part of a tree.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "path_policy/fs_identity.hpp"
#include "path_policy/root_handle.hpp"
#include "path_policy/stop_check.hpp"

namespace zembrook {

struct RootedScanEntry {
    FilesystemIdentity identity;
    std::string path;  // raw bytes, names joined with "/"
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool is_directory = false;
};

struct RootedScanResult {
    // Depth-first; a folder comes after everything below it; readdir order
    // within a folder.
    std::vector<RootedScanEntry> entries;
    std::uint64_t entry_count = 0;
    std::uint64_t total_bytes = 0;
    std::int64_t oldest_mtime = 0;
    std::int64_t newest_mtime = 0;
    std::vector<std::string> symlinks;  // only when links are allowed
};

inline constexpr std::uint64_t kNoLimit = UINT64_MAX;

struct RootedScanOptions {
    std::uint64_t max_entries = kNoLimit;
    std::uint64_t max_bytes = kNoLimit;  // inclusive
    std::uint64_t max_depth = kNoLimit;  // inclusive; an entry below the root has depth 1
    bool allow_symlinks = false;         // recorded apart, never followed
    // Answers true for a folder (relative path) to skip: not listed, not entered.
    std::function<bool(std::string_view)> skip_folder;
    StopCheck stop;

    // Links refused, nothing skipped.
    static RootedScanOptions limited(std::uint64_t entries, std::uint64_t bytes, std::uint64_t depth,
                                     StopCheck stop = {}) {
        RootedScanOptions options;
        options.max_entries = entries;
        options.max_bytes = bytes;
        options.max_depth = depth;
        options.stop = std::move(stop);
        return options;
    }
};

// The layer's standard limits for whole projects and export folders.
inline constexpr std::uint64_t kLargeTreeEntries = 2'000'000;
inline constexpr std::uint64_t kLargeTreeDepth = 64;

Result<RootedScanResult> scan_rooted_tree(const ProjectRootHandle& handle, const RootedScanOptions& options);

}  // namespace zembrook
