#include "runtime/installed_tree.hpp"

#include <fmt/format.h>

#include <limits>
#include <map>
#include <set>
#include <string>

#include "base/hashing.hpp"
#include "runtime/installed_resources.hpp"
#include "runtime/resource_tree.hpp"

namespace zembrook {
namespace {

constexpr std::string_view kLockFileName = "resource-lock.json";
constexpr std::string_view kBuilderLicensePath = "licenses/build/esbuild-LICENSE.md";

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

struct Expected {
    std::set<std::string> paths;
    std::map<std::string, VerifiedPinnedFile> files;
    std::uint64_t total = 0;
};

Status record_inventory_file(Expected& expected, VerifiedPinnedFile file) {
    std::string path = file.installed_path;
    if (!expected.files.emplace(path, std::move(file)).second)
        return fail("installed_resource_inventory_duplicate_path");
    expected.paths.insert(std::move(path));
    return {};
}

Status verify_and_record(const InstalledResources& installed, Expected& expected, std::string_view path,
                         std::uint64_t bytes, std::string_view sha256, std::string_view label) {
    TRY_STATUS(record_inventory_file(expected, TRY(verify_pinned_file(installed, path, bytes, sha256, label))));
    expected.total = add_saturating(expected.total, bytes);
    return {};
}

Status verify_tree_component(const InstalledResources& installed, Expected& expected,
                             const ResourceComponentLock& component) {
    auto snapshot = TRY(snapshot_locked_tree(installed, component, component.id));
    if (!snapshot_matches_lock(snapshot, component)) return fail("installed_component_tree_mismatch:" + component.id);
    for (auto& entry : snapshot.entries) {
        VerifiedPinnedFile file{installed.folder(), component.installed_path + "/" + entry.relative_path,
                                entry.identity.size, std::move(entry.sha256), installed.folder_device(),
                                installed.folder_inode(), entry.identity};
        TRY_STATUS(record_inventory_file(expected, std::move(file)));
    }
    expected.total = add_saturating(expected.total, component.bytes);
    return {};
}

// A package's licence: its name and version as texts, its licence's size
// and digest.
Status verify_package_licenses(const InstalledResources& installed, Expected& expected,
                               const CoordinatorInputLock& input_lock) {
    for (std::size_t i = 0; i < input_lock.packages.size(); ++i) {
        const codec::Json& package = input_lock.packages[i];
        const codec::Json* name = package.find("name");
        if (name == nullptr || name->as_string() == nullptr) return fail("coordinator_package_name_missing");
        const codec::Json* version = package.find("version");
        if (version == nullptr || version->as_string() == nullptr) return fail("coordinator_package_version_missing");
        const codec::Json* license = package.find("license");
        const codec::Json* bytes = license == nullptr ? nullptr : license->find("bytes");
        if (bytes == nullptr || !bytes->as_u64()) return fail("coordinator_package_license_bytes_missing");
        const codec::Json* sha256 = license->find("sha256");
        if (sha256 == nullptr || sha256->as_string() == nullptr) return fail("coordinator_package_license_hash_missing");
        TRY_STATUS(verify_and_record(installed, expected,
                                     coordinator_package_license_path(i, *name->as_string(), *version->as_string()),
                                     *bytes->as_u64(), *sha256->as_string(), "coordinator_package_license"));
    }
    return {};
}

// The builder licence is pinned only for a built bundle; a bundle copied
// as it is (this build's stand-in coordinator) has no builder to credit.
Result<std::uint64_t> verify_builder_license(const InstalledResources& installed, Expected& expected,
                                             const CoordinatorInputLock& input_lock) {
    const codec::Json* license = input_lock.builder.find("license");
    if (license == nullptr) return 0;
    const codec::Json* bytes = license->find("bytes");
    if (bytes == nullptr || !bytes->as_u64()) return fail("coordinator_builder_license_bytes_missing");
    const codec::Json* sha256 = license->find("sha256");
    if (sha256 == nullptr || sha256->as_string() == nullptr) return fail("coordinator_builder_license_hash_missing");
    TRY_STATUS(record_inventory_file(
        expected, TRY(verify_pinned_file(installed, kBuilderLicensePath, *bytes->as_u64(), *sha256->as_string(),
                                         "coordinator_builder_license"))));
    return *bytes->as_u64();
}

// What is really below the root: every file and folder, and each file's
// state as the walk saw it, compared with what the checks proved.
Status compare_resource_inventory(const InstalledResources& installed, const Expected& expected,
                                  std::uint64_t byte_limit) {
    WalkSettings settings{"installed_resource", expected.paths.size() + 1, expected.paths.size() + 1, byte_limit, 16,
                          false, nullptr};
    WalkState state;
    TRY_STATUS(walk_inventory(installed.folder_fd(), "", settings, state));
    std::set<std::string> found = std::move(state.folders);
    for (const auto& entry : state.files) found.insert(entry.relative_path);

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
        return fail(fmt::format("installed_resource_inventory_mismatch:found={}:expected={}:unexpected={}:missing={}",
                                found.size(), expected.paths.size(), unexpected, missing));
    }
    // A file replaced, rewritten or touched after its digest was checked is
    // refused: its state now is not the one that was hashed.
    for (const auto& entry : state.files) {
        auto proved = expected.files.find(entry.relative_path);
        if (proved == expected.files.end() || proved->second.identity != entry.identity)
            return fail("installed_resource_inventory_identity_mismatch");
    }
    return {};
}

}  // namespace

std::string coordinator_package_license_path(std::size_t position, std::string_view name, std::string_view version) {
    std::string text = fmt::format("{:02}-{}-{}", position, name, version);
    std::string safe;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // One "_" for the whole character: skip its continuation bytes.
            safe.push_back('_');
            while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
            continue;
        }
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
        safe.push_back(keep ? static_cast<char>(c) : '_');
    }
    return "licenses/coordinator/" + safe + "-LICENSE.txt";
}

Result<VerifiedInstalledTree> verify_installed_resources(const std::filesystem::path& resources_folder) {
    return verify_installed_resources_with_lock(resources_folder, builtin_resource_lock_text());
}

Result<VerifiedInstalledTree> verify_installed_resources_with_lock(const std::filesystem::path& resources_folder,
                                                                   std::string_view lock_text) {
    auto installed = TRY(load_installed_resources_with_lock(resources_folder, lock_text));
    return verify_loaded_resources(installed, lock_text);
}

Result<VerifiedInstalledTree> verify_installed_resources_with_launch_cache(
    const std::filesystem::path& resources_folder, const std::filesystem::path& cache_folder,
    std::string_view lock_text) {
    auto installed = TRY(load_installed_resources_with_launch_cache(resources_folder, cache_folder, lock_text));
    auto verified = TRY(verify_loaded_resources(installed, lock_text));
    save_launch_cache_quietly(installed);
    return verified;
}

Result<VerifiedInstalledTree> verify_loaded_resources(const InstalledResources& installed, std::string_view lock_text) {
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
        if (component.kind == "tree") {
            TRY_STATUS(verify_tree_component(installed, expected, component));
        } else if (component.kind == "file" && component.sha256) {
            TRY_STATUS(verify_and_record(installed, expected, component.installed_path, component.bytes,
                                         *component.sha256, "component_" + component.id));
        } else {
            return fail("resource_lock_component_kind_invalid");
        }
    }
    for (const auto& license : lock.licenses)
        TRY_STATUS(verify_and_record(installed, expected, license.installed_path, license.bytes, license.sha256,
                                     "license_" + license.id));
    TRY_STATUS(verify_package_licenses(installed, expected, input_lock));
    std::uint64_t builder_bytes = TRY(verify_builder_license(installed, expected, input_lock));
    expected.paths = add_ancestor_directories(std::move(expected.paths));
    TRY_STATUS(compare_resource_inventory(installed, expected, add_saturating(expected.total, builder_bytes)));
    return VerifiedInstalledTree{installed.folder(), lock, std::move(expected.files)};
}

}  // namespace zembrook
