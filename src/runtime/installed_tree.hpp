#pragma once
// The start-up proof that the resources folder holds exactly what the
// resource lock describes: every pinned file with its size and SHA-256, and
// nothing else at all (an extra, missing or replaced file is refused).

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "runtime/installed_resources.hpp"

namespace zembrook {

// What a passed check proved: the folder, the lock it was checked against,
// and every pinned file by installed path with the identity it had when it
// was hashed. Whoever needs one of these files later (the director's runtime
// proof) takes it from here instead of reading it again.
struct VerifiedInstalledTree {
    std::filesystem::path folder;
    ResourceLock lock;
    std::map<std::string, VerifiedPinnedFile> files;
};

// Errors: those of load_installed_resources and validate_resource_lock,
// "pinned_<label>_..." for a pinned file (labels "resource_lock",
// "coordinator_lock", "coordinator_bundle", "component_<id>",
// "license_<id>", "coordinator_builder_license"),
// "installed_resource_inventory_duplicate_path",
// "installed_resource_inventory_<walk fault>",
// "installed_resource_inventory_mismatch:found=F:expected=E:unexpected=U:missing=M",
// "installed_resource_inventory_identity_mismatch".
Result<VerifiedInstalledTree> verify_installed_resources(const std::filesystem::path& resources_folder);

// The same against a given lock text (a folder staged for a test).
Result<VerifiedInstalledTree> verify_installed_resources_with_lock(const std::filesystem::path& resources_folder,
                                                                   std::string_view lock_text);

}  // namespace zembrook
