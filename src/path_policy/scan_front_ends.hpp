#pragma once
// The shapes of answer most users of the bounded scan want. Each is the scan
// with some inputs fixed; every failure is the scan's text, unchanged.

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "path_policy/bounded_scan.hpp"

namespace zembrook {

struct RootedPathEntry {
    std::string path;
    bool is_directory = false;
    bool operator==(const RootedPathEntry&) const = default;
};

struct RootedTreeSummary {
    std::uint64_t entry_count = 0;
    std::uint64_t total_bytes = 0;
    std::int64_t oldest_mtime = 0;
    std::int64_t newest_mtime = 0;
};

// Links refused, never stopped.
Result<std::vector<RootedPathEntry>> scan_rooted_entries(const ProjectRootHandle& handle, std::uint64_t max_entries,
                                                         std::uint64_t max_bytes, std::uint64_t max_depth,
                                                         const StopCheck& stop = {});

// No limit on entries or bytes, the layer's large-tree depth (64); links
// neither followed, listed nor refused.
Result<std::vector<RootedPathEntry>> index_rooted_tree(const ProjectRootHandle& handle);

// Totals only; links refused, never stopped.
Result<RootedTreeSummary> measure_rooted_tree(const ProjectRootHandle& handle, std::uint64_t max_entries,
                                              std::uint64_t max_bytes, std::uint64_t max_depth);

// The layer's standard large limits (2,000,000 entries, depth 64), links
// refused, with the caller's stop check. The result's link list stays empty.
Result<RootedScanResult> visit_rooted_tree(const ProjectRootHandle& handle, const StopCheck& stop);

}  // namespace zembrook
