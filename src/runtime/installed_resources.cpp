#include "runtime/installed_resources.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "base/hashing.hpp"
#include "base/os_error.hpp"
#include "runtime/resource_tree.hpp"

namespace zembrook {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kResourceLockFileName = "resource-lock.json";

using Fd = UniqueFd;

std::string pinned(std::string_view label, std::string_view fault) {
    std::string text = "pinned_";
    text.append(label);
    text.push_back('_');
    text.append(fault);
    return text;
}

Result<struct stat> stat_fd(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(last_os_error());
    return st;
}

Status check_root_unchanged(int fd, std::uint64_t device, std::uint64_t inode) {
    auto st = stat_fd(fd);
    if (!st) return fail("resource_root_metadata_failed:" + st.error());
    if (static_cast<std::uint64_t>(st->st_dev) != device || static_cast<std::uint64_t>(st->st_ino) != inode)
        return fail("resource_root_identity_changed");
    return {};
}

// The folder's copy of the lock, read with its size bounded by the built-in
// text's and its state proved unchanged while it was read.
Result<std::string> read_installed_lock_copy(int root, std::size_t limit) {
    auto file = open_below_root(root, kResourceLockFileName);
    if (!file) return fail("resource_lock_open_failed:" + file.error());
    auto before = stat_fd(file->get());
    if (!before) return fail("resource_lock_metadata_failed:" + before.error());
    if (!S_ISREG(before->st_mode) || before->st_nlink != 1 || before->st_size < 1 ||
        static_cast<std::uint64_t>(before->st_size) > limit)
        return fail("resource_lock_untrusted");
    std::string bytes;
    std::vector<char> buffer(limit + 1);
    while (bytes.size() < limit + 1) {
        ssize_t n = ::read(file->get(), buffer.data(), limit + 1 - bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("resource_lock_read_failed:" + last_os_error());
        if (n == 0) break;
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
    auto after = stat_fd(file->get());
    if (!after) return fail("resource_lock_metadata_failed:" + after.error());
    if (bytes.size() != static_cast<std::size_t>(before->st_size) || identity_of(*before) != identity_of(*after))
        return fail("resource_lock_identity_changed");
    return bytes;
}

// A lock text is read and checked once per process: a start proves its
// folder once, but every later proof of the same folder (the pinned
// engine's, a repair, the benchmark) would otherwise parse it again. The
// texts are the built-in one and those of tests, so a few are kept.
Result<ResourceLock> checked_resource_lock(std::string_view lock_text) {
    struct Checked {
        std::string text;
        ResourceLock lock;
    };
    static std::mutex mutex;
    static std::vector<Checked> checked;
    {
        std::lock_guard lock(mutex);
        for (const auto& entry : checked)
            if (entry.text == lock_text) return entry.lock;
    }
    auto lock = read_resource_lock(lock_text);
    if (!lock) return fail("resource_lock_invalid:" + lock.error());
    TRY_STATUS(validate_resource_lock(*lock));
    std::lock_guard guard(mutex);
    if (checked.size() < 16) checked.push_back({std::string(lock_text), *lock});
    return std::move(*lock);
}

}  // namespace

InstalledResources::InstalledResources(fs::path folder, ResourceLock lock, int fd, std::uint64_t device,
                                       std::uint64_t inode)
    : folder_(std::move(folder)), lock_(std::move(lock)), folder_fd_(fd), device_(device), inode_(inode) {}

InstalledResources::InstalledResources(InstalledResources&& other) noexcept
    : folder_(std::move(other.folder_)), lock_(std::move(other.lock_)), folder_fd_(other.folder_fd_),
      device_(other.device_), inode_(other.inode_), launch_cache_(std::move(other.launch_cache_)) {
    other.folder_fd_ = -1;
}

InstalledResources& InstalledResources::operator=(InstalledResources&& other) noexcept {
    if (this != &other) {
        if (folder_fd_ >= 0) ::close(folder_fd_);
        folder_ = std::move(other.folder_);
        lock_ = std::move(other.lock_);
        folder_fd_ = other.folder_fd_;
        device_ = other.device_;
        inode_ = other.inode_;
        launch_cache_ = std::move(other.launch_cache_);
        other.folder_fd_ = -1;
    }
    return *this;
}

InstalledResources::~InstalledResources() {
    if (folder_fd_ >= 0) ::close(folder_fd_);
}

Status check_pinned_path(std::string_view path, std::string_view label) {
    bool invalid = path.find('\\') != std::string_view::npos || path.starts_with('/') || path == "." ||
                   path.starts_with("./");
    std::size_t start = 0;
    while (!invalid && start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part == "..") invalid = true;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (invalid) return fail(pinned(label, "path_invalid"));
    return {};
}

Status check_pinned_sha256(std::string_view sha256, std::string_view label) {
    bool valid = sha256.size() == 64;
    for (char c : sha256)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) valid = false;
    if (!valid) return fail(pinned(label, "sha256_invalid"));
    return {};
}

Result<CoordinatorInputLock> parse_builtin_coordinator_input_lock() {
    // The built-in text never changes: read once.
    static const Result<CoordinatorInputLock> parsed = []() -> Result<CoordinatorInputLock> {
        auto lock = read_coordinator_input_lock(builtin_coordinator_input_lock_text());
        if (!lock) return fail("coordinator_lock_invalid:" + lock.error());
        return lock;
    }();
    return parsed;
}


namespace {

bool is_hex_lower(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Where a component came out of a downloaded archive: checked for form and
// consistency only, since the program never opens the archive.
Status check_archive_origin(const ResourceComponentLock& component, const SourceArchiveLock& archive) {
    constexpr auto kInvalid = "resource_lock_archive_installation_invalid";
    if (archive.algorithm != "sha256" && archive.algorithm != "sha512") return fail("resource_lock_archive_algorithm_invalid");
    if (!is_hex_lower(archive.digest, archive.algorithm == "sha256" ? 64 : 128))
        return fail("resource_lock_archive_digest_invalid");
    TRY_STATUS(check_pinned_path(archive.cache_path, "component_archive_cache"));
    const bool derivation = archive.derivation && !archive.derivation->is_null();

    if (component.kind == "file") {
        if (!archive.member) return fail("resource_lock_archive_member_missing");
        TRY_STATUS(check_pinned_path(*archive.member, "component_archive_member"));
        if (archive.member_prefix || archive.nested_algorithm || archive.nested_digest || archive.nested_bytes)
            return fail(kInvalid);
        if (archive.installation == "verified_local_exact_archive_member" || archive.installation == "archive_member") {
            if (archive.member_bytes || archive.member_sha256 || derivation) return fail(kInvalid);
            return {};
        }
        if (archive.installation != "archive_member_derived" || !archive.member_bytes || !archive.member_sha256 ||
            !derivation)
            return fail(kInvalid);
        TRY_STATUS(check_pinned_sha256(*archive.member_sha256, "component_archive_member"));
        if (*archive.member_bytes == 0) return fail(kInvalid);
        // A derived file differs from the member it was derived from.
        if (*archive.member_bytes == component.bytes && component.sha256 && *archive.member_sha256 == *component.sha256)
            return fail(kInvalid);
        return {};
    }

    if (!archive.member_prefix) return fail("resource_lock_archive_prefix_missing");
    TRY_STATUS(check_pinned_path(*archive.member_prefix, "component_archive_prefix"));
    if (archive.installation == "verified_local_exact_archive_tree") {
        if (archive.member || archive.nested_algorithm || archive.nested_digest || archive.nested_bytes)
            return fail(kInvalid);
        const int extracted = static_cast<int>(archive.extracted_tree_sha256.has_value()) +
                              static_cast<int>(archive.extracted_files.has_value()) +
                              static_cast<int>(archive.extracted_bytes.has_value()) +
                              static_cast<int>(archive.extracted_max_depth.has_value());
        if (extracted == 0) return {};
        if (extracted != 4 || component.id != "godot-app" || *archive.extracted_files == 0 ||
            *archive.extracted_bytes == 0 || *archive.extracted_max_depth == 0 ||
            !is_hex_lower(*archive.extracted_tree_sha256, 64))
            return fail(kInvalid);
        return {};
    }
    if (archive.installation == "verified_local_exact_nested_archive_tree") {
        if (!archive.member) return fail("resource_lock_archive_member_missing");
        TRY_STATUS(check_pinned_path(*archive.member, "component_archive_member"));
        if (archive.nested_algorithm != "sha256" || !archive.nested_bytes || *archive.nested_bytes == 0)
            return fail(kInvalid);
        if (!archive.nested_digest) return fail("resource_lock_archive_nested_digest_missing");
        TRY_STATUS(check_pinned_sha256(*archive.nested_digest, "component_archive_nested"));
        return {};
    }
    return fail(kInvalid);
}

Status check_component(const ResourceComponentLock& c, const std::set<std::string>& license_ids,
                       std::set<std::string>& ids, std::set<std::string>& installed_paths) {
    if (!ids.insert(c.id).second) return fail("resource_lock_component_id_duplicate");
    TRY_STATUS(check_pinned_path(c.debug_source_path, "component_debug_source"));
    TRY_STATUS(check_pinned_path(c.installed_path, "component_installed"));
    if (!installed_paths.insert(c.installed_path).second) return fail("resource_lock_installed_path_duplicate");
    bool provenance = !c.version.empty() && !c.spdx.empty() && !c.source_url.empty() && !c.revision.empty() &&
                      !c.license_ids.empty();
    for (const auto& id : c.license_ids) provenance = provenance && license_ids.contains(id);
    if (!provenance) return fail("resource_lock_component_provenance_invalid:" + c.id);
    if (c.kind == "file") {
        if (!c.sha256 || c.files || c.max_depth || c.tree_sha256 || c.executable_relative_path || c.executable_sha256 ||
            !c.executables.empty())
            return fail("resource_lock_file_component_shape_invalid:" + c.id);
        TRY_STATUS(check_pinned_sha256(*c.sha256, "component"));
    } else if (c.kind == "tree") {
        const std::string shape = "resource_lock_tree_component_shape_invalid:" + c.id;
        if (c.sha256 || !c.files || !c.max_depth || !c.tree_sha256) return fail(shape);
        TRY_STATUS(check_pinned_sha256(*c.tree_sha256, "component_tree"));
        if (!c.executable_relative_path || !c.executable_sha256) return fail(shape);
        TRY_STATUS(check_pinned_sha256(*c.executable_sha256, "component_executable"));
        TRY_STATUS(check_pinned_path(*c.executable_relative_path, "component_executable"));
        if (!c.executables.empty()) return fail(shape);
    } else {
        return fail("resource_lock_component_kind_invalid");
    }
    if (c.source_archive) TRY_STATUS(check_archive_origin(c, *c.source_archive));
    if (c.debug_sha256.has_value() != c.debug_bytes.has_value())
        return fail("resource_lock_component_debug_binding_invalid");
    if (c.debug_sha256) {
        TRY_STATUS(check_pinned_sha256(*c.debug_sha256, "component_debug"));
        if (*c.debug_bytes == 0) return fail("resource_lock_component_debug_binding_invalid");
    }
    return {};
}

Status check_license(const ResourceLicenseLock& license, std::set<std::string>& installed_paths) {
    TRY_STATUS(check_pinned_path(license.debug_source_path, "license_debug_source"));
    TRY_STATUS(check_pinned_path(license.installed_path, "license_installed"));
    TRY_STATUS(check_pinned_sha256(license.sha256, "license"));
    if (!installed_paths.insert(license.installed_path).second) return fail("resource_lock_installed_path_duplicate");
    if (license.spdx.empty() || license.source_url.empty() || license.revision.empty() ||
        license.normalization.empty() || license.bytes == 0)
        return fail("resource_lock_license_provenance_invalid");
    if (license.upstream_raw_sha256) TRY_STATUS(check_pinned_sha256(*license.upstream_raw_sha256, "license_upstream"));
    return {};
}

}  // namespace

Status validate_resource_lock(const ResourceLock& lock) {
    const bool identity = lock.schema_version == kResourceLockSchema && lock.platform == "linux" &&
                          lock.architecture == "x86_64" && !lock.minimum_mac_os && lock.minimum_glibc == "2.35" &&
                          lock.tree_hash_algorithm == kResourceTreeHashAlgorithm &&
                          lock.trust_status.static_dependency_notice_status == "complete" &&
                          lock.trust_status.blockers.empty();
    if (!identity) return fail("resource_lock_identity_mismatch");

    TRY_STATUS(check_pinned_path(lock.coordinator_input_lock.installed_path, "coordinator_lock"));
    TRY_STATUS(check_pinned_path(lock.coordinator_bundle.installed_path, "coordinator_bundle"));
    TRY_STATUS(check_pinned_sha256(lock.coordinator_input_lock.sha256, "coordinator_lock"));
    TRY_STATUS(check_pinned_sha256(lock.coordinator_bundle.sha256, "coordinator_bundle"));

    // The lock binds the installed coordinator input lock to the one this
    // build carries, and the coordinator to its own digest and origin.
    std::string_view input_lock = builtin_coordinator_input_lock_text();
    const auto& bundle = lock.coordinator_bundle;
    const bool bound = lock.coordinator_input_lock.bytes == input_lock.size() &&
                       lock.coordinator_input_lock.sha256 == sha256_hex(input_lock) &&
                       bundle.version == kCoordinatorBundleVersion && bundle.source_url == kCoordinatorSourceUrl &&
                       bundle.revision.starts_with("sha256:") && is_hex_lower(bundle.revision.substr(7), 64) &&
                       bundle.revision == "sha256:" + bundle.sha256 && bundle.spdx == "LicenseRef-Zembrook-Proprietary" &&
                       bundle.license_ids == std::vector<std::string>{"zembrook-proprietary"};
    if (!bound) return fail("resource_lock_coordinator_binding_mismatch");

    std::set<std::string> license_ids;
    for (const auto& license : lock.licenses)
        if (!license_ids.insert(license.id).second) return fail("resource_lock_license_id_duplicate");
    std::set<std::string> ids, installed_paths;
    for (const auto& component : lock.components)
        TRY_STATUS(check_component(component, license_ids, ids, installed_paths));
    for (const auto& license : lock.licenses) TRY_STATUS(check_license(license, installed_paths));
    return {};
}

Result<InstalledResources> load_installed_resources(const fs::path& folder) {
    return load_installed_resources_with_lock(folder, builtin_resource_lock_text());
}

Result<InstalledResources> load_installed_resources_with_lock(const fs::path& folder, std::string_view lock_text) {
    auto lock = TRY(checked_resource_lock(lock_text));

    struct stat by_path {};
    if (::lstat(folder.c_str(), &by_path) != 0) return fail("resource_root_unavailable:" + last_os_error());
    if (!S_ISDIR(by_path.st_mode)) return fail("resource_root_untrusted");
    Fd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.get() < 0) return fail("resource_root_open_failed:" + last_os_error());
    auto held = stat_fd(root.get());
    if (!held) return fail("resource_root_metadata_failed:" + held.error());
    if (held->st_dev != by_path.st_dev || held->st_ino != by_path.st_ino) return fail("resource_root_identity_changed");

    {
        struct stat st {};
        if (::fstatat(root.get(), std::string(kResourceLockFileName).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return fail("installed_resource_lock_missing");
            return fail("resource_lock_open_failed:" + last_os_error());
        }
        if (S_ISLNK(st.st_mode)) return fail("resource_lock_open_failed:" + os_error_text(ELOOP));
        if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || static_cast<std::uint64_t>(st.st_size) != lock_text.size())
            return fail("resource_lock_bytes_mismatch");
    }
    std::string bytes = TRY(read_installed_lock_copy(root.get(), lock_text.size()));
    if (bytes != lock_text) return fail("resource_lock_bytes_mismatch");

    auto device = static_cast<std::uint64_t>(held->st_dev);
    auto inode = static_cast<std::uint64_t>(held->st_ino);
    return InstalledResources(folder, std::move(lock), root.release(), device, inode);
}

Result<VerifiedPinnedFile> verify_pinned_file(const InstalledResources& installed, std::string_view installed_path,
                                              std::uint64_t bytes, std::string_view sha256, std::string_view label) {
    TRY_STATUS(check_pinned_path(installed_path, label));
    TRY_STATUS(check_pinned_sha256(sha256, label));
    TRY_STATUS(check_root_unchanged(installed.folder_fd(), installed.folder_device(), installed.folder_inode()));

    auto file = open_below_root(installed.folder_fd(), installed_path);
    if (!file) return fail(pinned(label, "read_failed:") + file.error());
    auto opened = stat_fd(file->get());
    if (!opened) return fail(pinned(label, "metadata_failed:") + opened.error());
    if (opened->st_nlink != 1) return fail(pinned(label, "hardlink_rejected"));
    if (!S_ISREG(opened->st_mode) || static_cast<std::uint64_t>(opened->st_size) != bytes)
        return fail(pinned(label, "size_mismatch"));

    const FileIdentity identity = identity_of(*opened);
    auto digest = hash_locked_file(file->get(), identity, installed_path, sha256, installed.launch_cache());
    if (!digest) return fail(pinned(label, "read_failed:") + digest.error());
    if (*digest != sha256) return fail(pinned(label, "sha256_mismatch"));
    if (installed.launch_cache() != nullptr) installed.launch_cache()->insert(installed_path, identity, *digest);

    auto again = stat_fd(file->get());
    if (!again) return fail(pinned(label, "metadata_failed:") + again.error());
    if (identity_of(*again) != identity) return fail(pinned(label, "identity_changed"));
    TRY_STATUS(check_root_unchanged(installed.folder_fd(), installed.folder_device(), installed.folder_inode()));

    return VerifiedPinnedFile{installed.folder(), std::string(installed_path), bytes, std::string(sha256),
                              installed.folder_device(), installed.folder_inode(), identity};
}

Result<const ResourceComponentLock*> find_file_component(const ResourceLock& lock, std::string_view id,
                                                         std::string_view label) {
    for (const auto& component : lock.components) {
        if (component.id != id) continue;
        if (component.kind != "file") return fail(pinned(label, "component_kind_invalid"));
        if (!component.sha256) return fail(pinned(label, "sha256_missing"));
        return &component;
    }
    return fail(pinned(label, "component_missing"));
}

Result<PinnedComponentFile> verify_pinned_component(const InstalledResources& installed, std::string_view id,
                                                    std::string_view label) {
    const auto* component = TRY(find_file_component(installed.lock(), id, label));
    auto file = TRY(verify_pinned_file(installed, component->installed_path, component->bytes, *component->sha256, label));
    return PinnedComponentFile{file, installed.folder() / component->installed_path};
}

Status check_coordinator_input_lock_schema() {
    auto input_lock = TRY(parse_builtin_coordinator_input_lock());
    if (input_lock.schema_version != kCoordinatorInputLockSchema) return fail("coordinator_lock_identity_mismatch");
    return {};
}

Result<PinnedComponentFile> verify_director_coordinator(const InstalledResources& installed) {
    TRY_STATUS(check_coordinator_input_lock_schema());
    const auto& bundle = installed.lock().coordinator_bundle;
    auto file = TRY(verify_pinned_file(installed, bundle.installed_path, bundle.bytes, bundle.sha256, "director_coordinator"));
    return PinnedComponentFile{file, installed.folder() / bundle.installed_path};
}

Status recheck_pinned_file(const VerifiedPinnedFile& file, std::string_view label) {
    Fd root(::open(file.resources_folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.get() < 0) return fail("resource_root_open_failed:" + last_os_error());
    TRY_STATUS(check_root_unchanged(root.get(), file.folder_device, file.folder_inode));
    auto opened = open_below_root(root.get(), file.installed_path);
    if (!opened) return fail(pinned(label, "read_failed:") + opened.error());
    auto st = stat_fd(opened->get());
    if (!st) return fail(pinned(label, "metadata_failed:") + st.error());
    if (identity_of(*st) != file.identity) return fail(pinned(label, "identity_changed"));
    return {};
}

Result<InstalledResources> load_installed_resources_with_launch_cache(const fs::path& folder,
                                                                      const fs::path& cache_folder,
                                                                      std::string_view lock_text) {
    auto installed = TRY(load_installed_resources_with_lock(folder, lock_text));
    if (auto identity = read_app_executable_identity())
        installed.attach_launch_cache(load_launch_cache(cache_folder, *identity));
    return installed;
}

void save_launch_cache_quietly(const InstalledResources& installed) {
    if (installed.launch_cache() == nullptr || !installed.launch_cache()->changed()) return;
    if (auto saved = installed.launch_cache()->save(); !saved) std::fprintf(stderr, "%s\n", saved.error().c_str());
}

Result<std::string> hash_locked_file(int fd, const FileIdentity& identity, std::string_view installed_path,
                                     std::string_view expected, const LaunchCache* cache) {
    if (cache != nullptr)
        if (auto cached = cache->lookup(installed_path, identity); cached && *cached == expected) return *cached;
    return sha256_of_open_file(fd);
}

Result<TreeSnapshot> snapshot_component_tree(const InstalledResources& installed, std::string_view tree_path,
                                             std::string_view label, std::uint64_t max_files,
                                             std::uint64_t max_bytes, std::uint64_t max_depth, bool hash) {
    TRY_STATUS(check_pinned_path(tree_path, label));
    constexpr std::uint64_t kMostBytes = 4ull * 1024 * 1024 * 1024;
    if (max_files < 1 || max_files > 4096 || max_bytes < 1 || max_bytes > kMostBytes || max_depth < 1 ||
        max_depth > 16)
        return fail("installed_component_tree_bounds_invalid:" + std::string(label));
    auto tree = open_below_root(installed.folder_fd(), tree_path, true);
    if (!tree) return fail("installed_component_tree_open_failed:" + tree.error());

    WalkSettings settings{"component_" + std::string(label), max_files, max_depth * max_files + 1, max_bytes,
                          max_depth, hash, nullptr};
    WalkState state;
    TRY_STATUS(walk_inventory(tree->get(), "", settings, state));

    TreeSnapshot snapshot;
    snapshot.entries = std::move(state.files);
    std::sort(snapshot.entries.begin(), snapshot.entries.end(),
              [](const InventoryEntry& a, const InventoryEntry& b) { return a.relative_path < b.relative_path; });
    snapshot.total_bytes = state.total_bytes;
    std::set<std::string> files;
    for (const auto& entry : snapshot.entries) {
        auto depth = static_cast<std::uint64_t>(std::count(entry.relative_path.begin(), entry.relative_path.end(), '/')) + 1;
        snapshot.max_depth = std::max(snapshot.max_depth, depth);
        files.insert(entry.relative_path);
    }
    TRY_STATUS(check_root_unchanged(installed.folder_fd(), installed.folder_device(), installed.folder_inode()));
    std::set<std::string> ancestors = add_ancestor_directories(files);
    for (const auto& file : files) ancestors.erase(file);
    if (ancestors != state.folders) return fail("component_" + std::string(label) + "_unexpected_directory");
    snapshot.tree_sha256 = resource_tree_sha256(snapshot.entries);
    return snapshot;
}

Result<TreeSnapshot> snapshot_locked_tree(const InstalledResources& installed, const ResourceComponentLock& component,
                                          std::string_view label) {
    const std::uint64_t files = component.files.value_or(0), depth = component.max_depth.value_or(0);
    LaunchCache* cache = installed.launch_cache();
    const auto key = [&](const InventoryEntry& entry) { return component.installed_path + "/" + entry.relative_path; };
    if (cache != nullptr && component.tree_sha256 && !component.tree_sha256->empty()) {
        auto quick = TRY(snapshot_component_tree(installed, component.installed_path, label, files, component.bytes,
                                                 depth, false));
        bool complete = true;
        for (auto& entry : quick.entries) {
            auto cached = cache->lookup(key(entry), entry.identity);
            if (!cached) {
                complete = false;
                break;
            }
            entry.sha256 = std::move(*cached);
        }
        if (complete) {
            quick.tree_sha256 = resource_tree_sha256(quick.entries);
            if (quick.tree_sha256 == *component.tree_sha256) return quick;
        }
    }
    auto full = TRY(snapshot_component_tree(installed, component.installed_path, label, files, component.bytes, depth,
                                            true));
    if (cache != nullptr)
        for (const auto& entry : full.entries) cache->insert(key(entry), entry.identity, entry.sha256);
    return full;
}

bool snapshot_matches_lock(const TreeSnapshot& snapshot, const ResourceComponentLock& component) {
    return snapshot.entries.size() == component.files.value_or(0) && snapshot.total_bytes == component.bytes &&
           snapshot.max_depth == component.max_depth.value_or(0) && component.tree_sha256 &&
           snapshot.tree_sha256 == *component.tree_sha256;
}

}  // namespace zembrook
