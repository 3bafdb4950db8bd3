#include "path_policy/tree_removal.hpp"

#include <algorithm>

#include "path_policy/bounded_scan.hpp"
#include "path_policy/removal.hpp"
#include "path_policy/rooted_path.hpp"

namespace zembrook {
namespace {

std::size_t component_count(const std::string& path) {
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')) + 1;
}

Status remove_tree(const ProjectRootHandle& handle, const RootedScanOptions& options) {
    TRY_STATUS(run_stop_check(options.stop));
    {
        RootedScanResult listed = TRY(scan_rooted_tree(handle, options));
        std::vector<const RootedScanEntry*> folders;
        for (const auto& entry : listed.entries) {
            if (entry.is_directory) {
                folders.push_back(&entry);
                continue;
            }
            TRY_STATUS(run_stop_check(options.stop));
            TRY_STATUS(remove_rooted_file_checked(handle, entry.path, entry.device, entry.inode, ParentSync::by_caller));
        }
        std::stable_sort(folders.begin(), folders.end(), [](const RootedScanEntry* a, const RootedScanEntry* b) {
            return component_count(a->path) > component_count(b->path);
        });
        for (const RootedScanEntry* folder : folders) {
            TRY_STATUS(run_stop_check(options.stop));
            TRY_STATUS(remove_rooted_directory_checked(handle, folder->path, folder->identity, ParentSync::by_caller));
        }
    }
    // Each folder is synced once, after its entries are gone, not after
    // every entry (a tree of 100,000 files took 100,000 syncs). Every folder
    // listed is gone by now, so the one left to sync is the root.
    TRY_STATUS(sync_rooted_directory(handle));
    TRY_STATUS(run_stop_check(options.stop));
    RootedScanResult left = TRY(scan_rooted_tree(handle, options));
    if (!left.entries.empty()) return fail("project_rooted_cleanup_concurrent_growth");
    return {};
}

}  // namespace

Status remove_rooted_tree(const ProjectRootHandle& handle, std::uint64_t max_entries, std::uint64_t max_bytes,
                          std::uint64_t max_depth) {
    return remove_tree(handle, RootedScanOptions::limited(max_entries, max_bytes, max_depth));
}

Status remove_rooted_tree_cancellable(const ProjectRootHandle& handle, const StopCheck& stop) {
    return remove_tree(handle, RootedScanOptions::limited(kLargeTreeEntries, kNoLimit, kLargeTreeDepth, stop));
}

}  // namespace zembrook
