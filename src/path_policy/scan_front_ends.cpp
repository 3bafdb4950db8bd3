#include "path_policy/scan_front_ends.hpp"

namespace zembrook {
namespace {

std::vector<RootedPathEntry> path_entries(std::vector<RootedScanEntry>&& entries) {
    std::vector<RootedPathEntry> out;
    out.reserve(entries.size());
    for (auto& entry : entries) out.push_back(RootedPathEntry{std::move(entry.path), entry.is_directory});
    return out;
}

}  // namespace

Result<std::vector<RootedPathEntry>> scan_rooted_entries(const ProjectRootHandle& handle, std::uint64_t max_entries,
                                                         std::uint64_t max_bytes, std::uint64_t max_depth,
                                                         const StopCheck& stop) {
    auto result = TRY(scan_rooted_tree(handle, RootedScanOptions::limited(max_entries, max_bytes, max_depth, stop)));
    return path_entries(std::move(result.entries));
}

Result<std::vector<RootedPathEntry>> index_rooted_tree(const ProjectRootHandle& handle) {
    RootedScanOptions options;
    options.allow_symlinks = true;
    // The layer's large-tree depth is far beyond any game project; a deeper
    // chain is refused rather than walked.
    options.max_depth = kLargeTreeDepth;
    auto result = TRY(scan_rooted_tree(handle, options));
    return path_entries(std::move(result.entries));
}

Result<RootedTreeSummary> measure_rooted_tree(const ProjectRootHandle& handle, std::uint64_t max_entries,
                                              std::uint64_t max_bytes, std::uint64_t max_depth) {
    auto result = TRY(scan_rooted_tree(handle, RootedScanOptions::limited(max_entries, max_bytes, max_depth)));
    return RootedTreeSummary{result.entry_count, result.total_bytes, result.oldest_mtime, result.newest_mtime};
}

Result<RootedScanResult> visit_rooted_tree(const ProjectRootHandle& handle, const StopCheck& stop) {
    return scan_rooted_tree(handle, RootedScanOptions::limited(kLargeTreeEntries, kNoLimit, kLargeTreeDepth, stop));
}

}  // namespace zembrook
