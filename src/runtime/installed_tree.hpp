#pragma once
// The proof that the resources folder holds exactly what the resource lock
// describes: every pinned file with its size and SHA-256, every component
// tree with its file count, size, depth and tree digest, every licence text,
// and nothing else at all (an extra, missing, replaced or hard-linked file is
// refused). At start-up it runs with the launch cache, so a file whose
// identity is the one recorded when it was last hashed is not read again.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "runtime/installed_resources.hpp"

namespace zembrook {

// What a passed check proved: the folder, the lock it was checked against,
// and every pinned file (tree files under "<installedPath>/<path>") with the
// identity it had when it was hashed. Whoever needs one of these files later
// (the director's runtime proof) takes it from here instead of reading it
// again.
struct VerifiedInstalledTree {
    std::filesystem::path folder;
    ResourceLock lock;
    std::map<std::string, VerifiedPinnedFile> files;
};

// Errors: those of load_installed_resources and validate_resource_lock,
// "pinned_<label>_..." for a pinned file (labels "resource_lock",
// "coordinator_lock", "coordinator_bundle", "component_<id>",
// "license_<id>", "coordinator_package_license",
// "coordinator_builder_license"), the tree snapshot's errors and
// "installed_component_tree_mismatch:<id>",
// "installed_resource_inventory_duplicate_path",
// "installed_resource_inventory_<walk fault>",
// "installed_resource_inventory_mismatch:found=F:expected=E:unexpected=U:missing=M",
// "installed_resource_inventory_identity_mismatch".
Result<VerifiedInstalledTree> verify_installed_resources(const std::filesystem::path& resources_folder);

// The same against a given lock text (a folder staged for a test).
Result<VerifiedInstalledTree> verify_installed_resources_with_lock(const std::filesystem::path& resources_folder,
                                                                   std::string_view lock_text);

// The proof over a record already loaded, with its launch cache if one is
// attached (digests are taken from it and recorded in it).
Result<VerifiedInstalledTree> verify_loaded_resources(const InstalledResources& installed, std::string_view lock_text);

// The start-up proof: loads the folder with the launch cache of
// `cache_folder` and, when the proof passes, saves the cache (a failed save
// is written on standard error; the next start then hashes again).
Result<VerifiedInstalledTree> verify_installed_resources_with_launch_cache(
    const std::filesystem::path& resources_folder, const std::filesystem::path& cache_folder,
    std::string_view lock_text);

// The installed path of the coordinator input lock's package licence at
// `position`: "licenses/coordinator/<NN>-<name>-<version>-LICENSE.txt", each
// character but ASCII letters, digits, ".", "-" and "_" written as "_".
std::string coordinator_package_license_path(std::size_t position, std::string_view name, std::string_view version);

}  // namespace zembrook
