#include "runtime/installed_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "base/hashing.hpp"
#include "runtime/installed_resources.hpp"
#include "runtime/resource_tree.hpp"

namespace zembrook {
namespace {

constexpr std::string_view kTreeLockFileName = "resource-lock.json";
constexpr std::string_view kBuilderLicensePath = "licenses/build/esbuild-LICENSE.md";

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

// One thing the lock pins, in the order the proof checks them: a file with
// its size and digest, or a component tree.
struct Pin {
    std::string path;
    std::uint64_t bytes = 0;
    std::string sha256;
    std::string label;
    const ResourceComponentLock* tree = nullptr;
};

// Every pin of the lock and the coordinator input lock, in proof order. A
// malformed package or builder record ends the list with its error, which
// the proof reports after checking the pins before it.
struct Pins {
    std::vector<Pin> list;
    std::optional<std::string> error;
};

Pins pins_of(const ResourceLock& lock, std::string_view lock_text, const CoordinatorInputLock& input_lock) {
    Pins pins;
    auto& list = pins.list;
    list.push_back({std::string(kTreeLockFileName), lock_text.size(), sha256_hex(lock_text), "resource_lock"});
    list.push_back({lock.coordinator_input_lock.installed_path, lock.coordinator_input_lock.bytes,
                    lock.coordinator_input_lock.sha256, "coordinator_lock"});
    list.push_back({lock.coordinator_bundle.installed_path, lock.coordinator_bundle.bytes,
                    lock.coordinator_bundle.sha256, "coordinator_bundle"});
    for (const auto& component : lock.components) {
        if (component.kind == "tree") {
            list.push_back({component.installed_path, component.bytes, "", component.id, &component});
        } else if (component.kind == "file" && component.sha256) {
            list.push_back({component.installed_path, component.bytes, *component.sha256, "component_" + component.id});
        } else {
            pins.error = "resource_lock_component_kind_invalid";
            return pins;
        }
    }
    for (const auto& license : lock.licenses)
        list.push_back({license.installed_path, license.bytes, license.sha256, "license_" + license.id});
    // A package's licence: its name and version as texts, its licence's
    // size and digest.
    for (std::size_t i = 0; i < input_lock.packages.size(); ++i) {
        const codec::Json& package = input_lock.packages[i];
        const codec::Json* name = package.find("name");
        const codec::Json* version = package.find("version");
        const codec::Json* license = package.find("license");
        const codec::Json* bytes = license == nullptr ? nullptr : license->find("bytes");
        const codec::Json* sha256 = license == nullptr ? nullptr : license->find("sha256");
        if (name == nullptr || name->as_string() == nullptr) pins.error = "coordinator_package_name_missing";
        else if (version == nullptr || version->as_string() == nullptr) pins.error = "coordinator_package_version_missing";
        else if (bytes == nullptr || !bytes->as_u64()) pins.error = "coordinator_package_license_bytes_missing";
        else if (sha256 == nullptr || sha256->as_string() == nullptr) pins.error = "coordinator_package_license_hash_missing";
        if (pins.error) return pins;
        list.push_back({coordinator_package_license_path(i, *name->as_string(), *version->as_string()),
                        *bytes->as_u64(), *sha256->as_string(), "coordinator_package_license"});
    }
    // The builder licence is pinned only for a built bundle; a bundle copied
    // as it is (this build's stand-in coordinator) has no builder to credit.
    if (const codec::Json* license = input_lock.builder.find("license")) {
        const codec::Json* bytes = license->find("bytes");
        const codec::Json* sha256 = license->find("sha256");
        if (bytes == nullptr || !bytes->as_u64()) pins.error = "coordinator_builder_license_bytes_missing";
        else if (sha256 == nullptr || sha256->as_string() == nullptr) pins.error = "coordinator_builder_license_hash_missing";
        else list.push_back({std::string(kBuilderLicensePath), *bytes->as_u64(), *sha256->as_string(),
                             "coordinator_builder_license"});
    }
    return pins;
}

// The pins of a lock text, made once per process: the lock text's own digest
// and the coordinator input lock's package licences need no new work for a
// text already seen. Each entry owns the lock its pins point into.
struct LockPins {
    std::string text;
    ResourceLock lock;
    Pins pins;
};

Result<std::shared_ptr<const LockPins>> pins_for(std::string_view lock_text) {
    static std::mutex mutex;
    static std::vector<std::shared_ptr<const LockPins>> kept;
    {
        std::lock_guard guard(mutex);
        for (const auto& entry : kept)
            if (entry->text == lock_text) return entry;
    }
    auto lock = read_resource_lock(lock_text);
    if (!lock) return fail("resource_lock_invalid:" + lock.error());
    auto input_lock = TRY(parse_builtin_coordinator_input_lock());
    auto made = std::make_shared<LockPins>(LockPins{std::string(lock_text), std::move(*lock), {}});
    made->pins = pins_of(made->lock, lock_text, input_lock);
    std::lock_guard guard(mutex);
    if (kept.size() == 16) kept.erase(kept.begin());
    kept.push_back(made);
    return std::shared_ptr<const LockPins>(std::move(made));
}

// The folder's states in one walk: readdir and one fstatat per entry, a
// folder opened only to be walked. Anything but a regular file or a folder,
// or a walk beyond `max_entries`, gives nothing: the full proof then
// reports it with its own code.
struct StateWalk {
    std::set<std::string> folders;
    std::map<std::string, FileIdentity> files;
};

bool walk_states(int folder, const std::string& relative, std::size_t depth, std::size_t max_entries, StateWalk& walk) {
    if (depth >= 16) return false;
    int copy = ::dup(folder);
    if (copy < 0) return false;
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return false;
    }
    bool ok = true;
    while (ok) {
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            ok = errno == 0;
            break;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (walk.folders.size() + walk.files.size() >= max_entries) {
            ok = false;
            break;
        }
        std::string child = relative.empty() ? std::string(name) : relative + "/" + std::string(name);
        struct stat st {};
        if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
        } else if (S_ISREG(st.st_mode)) {
            walk.files.emplace(std::move(child), identity_of(st));
        } else if (S_ISDIR(st.st_mode)) {
            UniqueFd sub(::openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            ok = static_cast<bool>(sub) && walk.folders.insert(child).second &&
                 walk_states(sub.get(), child, depth + 1, max_entries, walk);
        } else {
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

// The warm proof: every pinned file is where the lock says, with one link,
// its pinned size and exactly the identity under which the launch cache
// holds its pinned digest; every tree's files give the pinned tree digest
// from the cache; and nothing else is there. It reads states only. Any
// difference gives nothing, and the full proof decides.
std::optional<VerifiedInstalledTree> warm_proof(const InstalledResources& installed, const Pins& pins) {
    const LaunchCache* cache = installed.launch_cache();
    if (cache == nullptr || pins.error) return std::nullopt;
    std::size_t expected_entries = 0;
    for (const auto& pin : pins.list) expected_entries += pin.tree ? pin.tree->files.value_or(0) : 1;
    StateWalk walk;
    // Files and folders: the folders are at most as many as the files times
    // the depth; a larger walk is not the pinned folder.
    if (!walk_states(installed.folder_fd(), "", 0, expected_entries * 17 + 1, walk)) return std::nullopt;

    Expected expected;
    const auto record = [&](const std::string& path, const FileIdentity& identity, const std::string& sha256) {
        VerifiedPinnedFile file{installed.folder(), path, identity.size, sha256, installed.folder_device(),
                                installed.folder_inode(), identity};
        return static_cast<bool>(record_inventory_file(expected, std::move(file)));
    };
    for (const auto& pin : pins.list) {
        if (pin.tree != nullptr) {
            const std::string prefix = pin.path + "/";
            std::vector<InventoryEntry> entries;
            std::uint64_t bytes = 0, depth = 0;
            for (auto it = walk.files.lower_bound(prefix); it != walk.files.end() && it->first.starts_with(prefix); ++it) {
                auto digest = cache->lookup(it->first, it->second);
                if (!digest || it->second.links != 1) return std::nullopt;
                std::string inside = it->first.substr(prefix.size());
                depth = std::max<std::uint64_t>(depth, std::count(inside.begin(), inside.end(), '/') + 1);
                bytes += it->second.size;
                entries.push_back({std::move(inside), std::move(*digest), it->second});
            }
            // The walk's order is the full paths'; the digest's is the paths
            // inside the tree, which the shared prefix keeps the same.
            TreeSnapshot snapshot{std::move(entries), "", bytes, depth};
            snapshot.tree_sha256 = resource_tree_sha256(snapshot.entries);
            if (!snapshot_matches_lock(snapshot, *pin.tree)) return std::nullopt;
            for (const auto& entry : snapshot.entries)
                if (!record(prefix + entry.relative_path, entry.identity, entry.sha256)) return std::nullopt;
            continue;
        }
        auto found = walk.files.find(pin.path);
        if (found == walk.files.end() || found->second.links != 1 || found->second.size != pin.bytes) return std::nullopt;
        auto digest = cache->lookup(pin.path, found->second);
        if (!digest || *digest != pin.sha256 || !record(pin.path, found->second, pin.sha256)) return std::nullopt;
    }
    std::set<std::string> found_paths = walk.folders;
    for (const auto& [path, identity] : walk.files) found_paths.insert(path);
    if (found_paths != add_ancestor_directories(expected.paths)) return std::nullopt;
    // The walk went through the folder the record holds.
    auto root = identity_of_fd(installed.folder_fd());
    if (!root || root->device != installed.folder_device() || root->inode != installed.folder_inode())
        return std::nullopt;
    return VerifiedInstalledTree{installed.folder(), installed.lock(), std::move(expected.files)};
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
    // The record was checked against its lock when it was loaded.
    const ResourceLock& lock = installed.lock();
    auto lock_pins = TRY(pins_for(lock_text));
    const Pins& pins = lock_pins->pins;
    if (auto warm = warm_proof(installed, pins)) return std::move(*warm);

    Expected expected;
    for (const auto& pin : pins.list) {
        if (pin.tree != nullptr) TRY_STATUS(verify_tree_component(installed, expected, *pin.tree));
        else TRY_STATUS(verify_and_record(installed, expected, pin.path, pin.bytes, pin.sha256, pin.label));
    }
    if (pins.error) return fail(*pins.error);
    expected.paths = add_ancestor_directories(std::move(expected.paths));
    TRY_STATUS(compare_resource_inventory(installed, expected, expected.total));
    return VerifiedInstalledTree{installed.folder(), lock, std::move(expected.files)};
}

}  // namespace zembrook
