#include "runtime/installed_tree.hpp"

#include <unistd.h>

#include <map>
#include <set>
#include <string>

#include "base/hashing.hpp"
#include "runtime/installed_resources.hpp"
#include "path_policy/bounded_scan.hpp"

namespace zembrook {
namespace {

constexpr std::string_view kLockFileName = "resource-lock.json";
constexpr std::string_view kBuilderLicensePath = "licenses/build/esbuild-LICENSE.md";

struct Expected {
    std::set<std::string> paths;
    std::map<std::string, VerifiedPinnedFile> files;
    std::uint64_t total = 0;

    void add_bytes(std::uint64_t bytes) { total = bytes > UINT64_MAX - total ? UINT64_MAX : total + bytes; }
};

Status verify_and_record(const InstalledResources& installed, Expected& expected, std::string_view path,
                         std::uint64_t bytes, std::string_view sha256, std::string_view label) {
    auto file = TRY(verify_pinned_file(installed, path, bytes, sha256, label));
    if (!expected.files.emplace(std::string(path), std::move(file)).second)
        return fail("installed_resource_inventory_duplicate_path");
    expected.paths.emplace(path);
    expected.add_bytes(bytes);
    return {};
}

// The builder licence is pinned only for a built bundle; a bundle copied
// as it is (this build's stand-in coordinator) has no builder to credit.
Status verify_builder_license(const InstalledResources& installed, Expected& expected,
                              const CoordinatorInputLock& input_lock) {
    const codec::Json* license = input_lock.builder.find("license");
    if (license == nullptr) return {};
    const codec::Json* bytes = license->find("bytes");
    if (bytes == nullptr || !bytes->as_u64()) return fail("coordinator_builder_license_bytes_missing");
    const codec::Json* sha256 = license->find("sha256");
    if (sha256 == nullptr || sha256->as_string() == nullptr) return fail("coordinator_builder_license_hash_missing");
    return verify_and_record(installed, expected, kBuilderLicensePath, *bytes->as_u64(), *sha256->as_string(),
                             "coordinator_builder_license");
}

void add_ancestor_folders(Expected& expected) {
    std::set<std::string> folders;
    for (const auto& path : expected.paths)
        for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            folders.insert(path.substr(0, slash));
    expected.paths.merge(folders);
}

// A walk fault of the project file layer under this check's own name.
std::string inventory_error(const std::string& scan_error) {
    constexpr std::string_view kScanPrefix = "project_rooted_scan_";
    if (scan_error.starts_with(kScanPrefix))
        return "installed_resource_inventory_" + scan_error.substr(kScanPrefix.size());
    return "installed_resource_inventory_failed:" + scan_error;
}

Status compare_inventory(const InstalledResources& installed, const Expected& expected) {
    int fd = ::dup(installed.folder_fd());
    if (fd < 0) return fail("installed_resource_inventory_failed:root descriptor could not be copied");
    ProjectRootHandle root{unix_identity(installed.folder_device(), installed.folder_inode()),
                           installed.folder().string(), installed.folder_device(), installed.folder_inode(),
                           UniqueFd(fd)};
    RootedScanOptions options;
    options.max_entries = expected.paths.size() + 1;
    options.max_bytes = expected.total;
    options.max_depth = 16;
    auto scan = scan_rooted_tree(root, options);
    if (!scan) return fail(inventory_error(scan.error()));

    std::set<std::string> found;
    for (const auto& entry : scan->entries) found.insert(entry.path);
    if (found != expected.paths) {
        std::string unexpected = "none", missing = "none";
        for (const auto& path : found)
            if (!expected.paths.contains(path)) {
                unexpected = path;
                break;
            }
        for (const auto& path : expected.paths)
            if (!found.contains(path)) {
                missing = path;
                break;
            }
        return fail("installed_resource_inventory_mismatch:found=" + std::to_string(found.size()) +
                    ":expected=" + std::to_string(expected.paths.size()) + ":unexpected=" + unexpected +
                    ":missing=" + missing);
    }
    // A file replaced or rewritten after its digest was checked is refused:
    // its identity now is not the one that was hashed.
    for (const auto& [path, file] : expected.files)
        if (!recheck_pinned_file(file, "installed_resource")) return fail("installed_resource_inventory_identity_mismatch");
    return {};
}

}  // namespace

Result<VerifiedInstalledTree> verify_installed_resources(const std::filesystem::path& resources_folder) {
    return verify_installed_resources_with_lock(resources_folder, builtin_resource_lock_text());
}

Result<VerifiedInstalledTree> verify_installed_resources_with_lock(const std::filesystem::path& resources_folder,
                                                                   std::string_view lock_text) {
    auto installed = TRY(load_installed_resources_with_lock(resources_folder, lock_text));
    const ResourceLock& lock = installed.lock();
    TRY_STATUS(validate_resource_lock(lock));
    auto input_lock = TRY(parse_builtin_coordinator_input_lock());

    Expected expected;
    TRY_STATUS(verify_and_record(installed, expected, kLockFileName, lock_text.size(), sha256_hex(lock_text),
                                 "resource_lock"));
    TRY_STATUS(verify_and_record(installed, expected, lock.coordinator_input_lock.installed_path,
                                 lock.coordinator_input_lock.bytes, lock.coordinator_input_lock.sha256,
                                 "coordinator_lock"));
    TRY_STATUS(verify_and_record(installed, expected, lock.coordinator_bundle.installed_path,
                                 lock.coordinator_bundle.bytes, lock.coordinator_bundle.sha256,
                                 "coordinator_bundle"));
    for (const auto& component : lock.components) {
        // No component of this build is a tree; the lock's own check refuses
        // any kind but "file" until one is.
        if (component.kind != "file" || !component.sha256) return fail("resource_lock_component_kind_invalid");
        TRY_STATUS(verify_and_record(installed, expected, component.installed_path, component.bytes,
                                     *component.sha256, "component_" + component.id));
    }
    for (const auto& license : lock.licenses)
        TRY_STATUS(verify_and_record(installed, expected, license.installed_path, license.bytes, license.sha256,
                                     "license_" + license.id));
    TRY_STATUS(verify_builder_license(installed, expected, input_lock));
    add_ancestor_folders(expected);
    TRY_STATUS(compare_inventory(installed, expected));
    return VerifiedInstalledTree{installed.folder(), lock, std::move(expected.files)};
}

}  // namespace zembrook
