#pragma once
// Emptying a folder: everything below a root goes, the root stays. Only what
// a scan saw and identified is removed, files first, folders deepest first,
// and a second scan proves the folder empty.

#include <cstdint>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"
#include "path_policy/stop_check.hpp"

namespace zembrook {

Status remove_rooted_tree(const ProjectRootHandle& handle, std::uint64_t max_entries, std::uint64_t max_bytes,
                          std::uint64_t max_depth);

// 2,000,000 entries, no byte limit, depth 64; the stop check runs between
// the steps and inside both scans.
Status remove_rooted_tree_cancellable(const ProjectRootHandle& handle, const StopCheck& stop);

}  // namespace zembrook
