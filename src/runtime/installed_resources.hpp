#pragma once
// The installed runtime resources: the folder beside the program that holds
// node, the coordinator and the other pinned resources. Loading it proves
// that the folder's "resource-lock.json" is byte for byte the lock this
// build carries; every file is then handed out only after it was checked
// against its pin, opened beneath the held folder without following links.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "runtime/launch_cache.hpp"
#include "runtime/resource_lock.hpp"
#include "runtime/resource_tree.hpp"

namespace zembrook {

class InstalledResources {
public:
    InstalledResources(InstalledResources&&) noexcept;
    InstalledResources& operator=(InstalledResources&&) noexcept;
    InstalledResources(const InstalledResources&) = delete;
    InstalledResources& operator=(const InstalledResources&) = delete;
    ~InstalledResources();

    const std::filesystem::path& folder() const { return folder_; }
    const ResourceLock& lock() const { return lock_; }
    int folder_fd() const { return folder_fd_; }
    std::uint64_t folder_device() const { return device_; }
    std::uint64_t folder_inode() const { return inode_; }

    // The launch cache the trust checks consult and fill, when one is
    // attached (none after load_installed_resources).
    LaunchCache* launch_cache() const { return launch_cache_.get(); }
    void attach_launch_cache(std::shared_ptr<LaunchCache> cache) { launch_cache_ = std::move(cache); }

private:
    friend Result<InstalledResources> load_installed_resources_with_lock(const std::filesystem::path&, std::string_view);
    InstalledResources(std::filesystem::path folder, ResourceLock lock, int fd, std::uint64_t device,
                       std::uint64_t inode);

    std::filesystem::path folder_;
    ResourceLock lock_;
    int folder_fd_ = -1;  // read-only directory descriptor, closed with the record
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::shared_ptr<LaunchCache> launch_cache_;
};

// Loads the folder against the lock this build carries.
Result<InstalledResources> load_installed_resources(const std::filesystem::path& folder);

// The same against a given lock text (a folder staged for a test).
Result<InstalledResources> load_installed_resources_with_lock(const std::filesystem::path& folder,
                                                              std::string_view lock_text);

// Loads the folder and attaches the launch cache kept in `cache_folder` for
// this program's install identity; when the identity cannot be read, no
// cache is attached (every file is then hashed).
Result<InstalledResources> load_installed_resources_with_launch_cache(const std::filesystem::path& folder,
                                                                      const std::filesystem::path& cache_folder,
                                                                      std::string_view lock_text);

// Saves the attached cache, if any and when a check changed it; a failure
// only means the next start hashes again, so it is written on standard
// error and otherwise ignored.
void save_launch_cache_quietly(const InstalledResources& installed);

// The rules of the lock's own content, in order, stopping at the first
// broken one: its identity ("resource_lock_identity_mismatch"), the
// coordinator records' forms and binding
// ("resource_lock_coordinator_binding_mismatch"), distinct licence ids, each
// component's id, paths, provenance, shape by kind, archive origin and debug
// binding, then each licence's paths, digest and provenance (the codes are
// "resource_lock_..." and the path and digest forms' "pinned_<label>_...").
Status validate_resource_lock(const ResourceLock& lock);

struct VerifiedPinnedFile {
    std::filesystem::path resources_folder;
    std::string installed_path;
    std::uint64_t bytes = 0;
    std::string sha256;
    std::uint64_t folder_device = 0;
    std::uint64_t folder_inode = 0;
    FileIdentity identity;  // as seen when the file was opened
};

struct PinnedComponentFile {
    VerifiedPinnedFile file;
    std::filesystem::path path;  // resources folder joined with the installed path
};

// Checks one file beneath the folder: plain relative path, single link,
// regular, the expected size and SHA-256, unchanged while it was read. With
// a launch cache attached, a file whose identity is the cached one and whose
// cached digest is the expected one is not read, and a digest computed here
// is recorded in the cache. Errors are "pinned_<label>_..." or "resource_root_...".
Result<VerifiedPinnedFile> verify_pinned_file(const InstalledResources& installed, std::string_view installed_path,
                                              std::uint64_t bytes, std::string_view sha256, std::string_view label);

// The lock's component `id`, which must be a file with a digest:
// "pinned_<label>_component_missing", "..._component_kind_invalid", "..._sha256_missing".
Result<const ResourceComponentLock*> find_file_component(const ResourceLock& lock, std::string_view id,
                                                         std::string_view label);

// Looks a file component up by id and checks it.
Result<PinnedComponentFile> verify_pinned_component(const InstalledResources& installed, std::string_view id,
                                                    std::string_view label);

// The coordinator input lock this build carries has the schema the
// director runs with: "coordinator_lock_identity_mismatch" when not.
Status check_coordinator_input_lock_schema();

// Checks the coordinator script against its pin (label "director_coordinator").
Result<PinnedComponentFile> verify_director_coordinator(const InstalledResources& installed);

// Whether a verified file is still the one that was checked (same identity,
// same folder), without reading it again.
Status recheck_pinned_file(const VerifiedPinnedFile& file, std::string_view label);

// The forms of pinned values: "pinned_<label>_path_invalid" for a path that
// is not plain, relative and "/"-separated; "pinned_<label>_sha256_invalid"
// for a digest that is not 64 lower-case hexadecimal digits.
Status check_pinned_path(std::string_view path, std::string_view label);
Status check_pinned_sha256(std::string_view sha256, std::string_view label);

Result<CoordinatorInputLock> parse_builtin_coordinator_input_lock();

// The digest of an open file at `installed_path`: the launch cache's when it
// holds `expected` for exactly this identity, else the file's content hashed.
Result<std::string> hash_locked_file(int fd, const FileIdentity& identity, std::string_view installed_path,
                                     std::string_view expected, const LaunchCache* cache);

struct TreeSnapshot {
    std::vector<InventoryEntry> entries;  // sorted by path, byte by byte
    std::string tree_sha256;
    std::uint64_t total_bytes = 0;
    std::uint64_t max_depth = 0;  // the most path components of any entry
};

// Snapshots the component tree at `tree_path` below the held folder, with or
// without hashing; 1 <= max_files <= 4096, 1 <= max_bytes <= 4 GiB,
// 1 <= max_depth <= 16 ("installed_component_tree_bounds_invalid:<label>").
// Errors: "pinned_<label>_path_invalid",
// "installed_component_tree_open_failed:<error>", the walk's
// "component_<label>_inventory_...", "resource_root_metadata_failed:<error>",
// "resource_root_identity_changed", "component_<label>_unexpected_directory"
// (a folder with no file beneath it).
Result<TreeSnapshot> snapshot_component_tree(const InstalledResources& installed, std::string_view tree_path,
                                             std::string_view label, std::uint64_t max_files,
                                             std::uint64_t max_bytes, std::uint64_t max_depth, bool hash);

// Snapshots a tree component with its lock's bounds (a missing count is 0,
// which the bounds refuse). With a launch cache attached and a tree digest
// pinned, the states are read first and every file's digest is taken from
// the cache under "<installedPath>/<path>"; only when one is missing or the
// tree digest then differs is the tree hashed, and the digests recorded.
Result<TreeSnapshot> snapshot_locked_tree(const InstalledResources& installed, const ResourceComponentLock& component,
                                          std::string_view label);

// Whether a snapshot has the lock's file count, bytes, depth and tree digest.
bool snapshot_matches_lock(const TreeSnapshot& snapshot, const ResourceComponentLock& component);

}  // namespace zembrook
