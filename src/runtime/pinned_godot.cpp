#include "runtime/pinned_godot.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "base/os_error.hpp"
#include "runtime/resource_tree.hpp"

namespace zembrook {
namespace fs = std::filesystem;
namespace {

// The proved engines of this process by resources folder. Entries are only
// appended: a changed engine is refused by the re-check, and a repaired one
// passes it again, because the re-check compares with the first proof.
struct PinnedGodotCache {
    std::mutex mutex;  // guards entries, and serialises whole resolutions
    std::vector<std::pair<fs::path, std::shared_ptr<const PinnedGodot>>> entries;
};

PinnedGodotCache& pinned_godot_cache() {
    static PinnedGodotCache cache;
    return cache;
}

// The folder compared component by component: "a//b/" and "a/b" are one.
fs::path root_key(const fs::path& root) {
    fs::path normal = root.lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
        normal = normal.parent_path();
    return normal;
}

Result<InstalledResources> load_for(const fs::path& root, std::string_view lock_text) {
    if (lock_text.empty()) return load_installed_resources(root);
    return load_installed_resources_with_lock(root, lock_text);
}

Result<FileIdentity> stat_following(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(last_os_error());
    return identity_of(st);
}

Status recheck_pinned(const PinnedGodot& godot) {
    auto installed = TRY(load_for(godot.resources_root, godot.lock_text));
    auto snapshot = TRY(snapshot_component_tree(installed, godot.tree_path, "godot_app", godot.files, godot.bytes,
                                                godot.max_depth, false));
    bool same = snapshot.entries.size() == godot.tree_entries.size() && snapshot.total_bytes == godot.bytes &&
                snapshot.max_depth == godot.max_depth;
    for (std::size_t i = 0; same && i < snapshot.entries.size(); ++i)
        same = snapshot.entries[i].relative_path == godot.tree_entries[i].first &&
               snapshot.entries[i].identity == godot.tree_entries[i].second;
    if (!same) return fail("pinned_godot_app_tree_changed");

    auto file = open_below_root(installed.folder_fd(), godot.verified_executable.installed_path);
    if (!file) return fail("pinned_godot_executable_open_failed:" + file.error());
    auto below = identity_of_fd(file->get());
    if (!below) return fail("pinned_godot_executable_metadata_failed:" + below.error());
    if (*below != godot.verified_executable.identity) return fail("pinned_godot_executable_identity_changed");
    // The path that will be executed still leads to that very file.
    auto at_path = stat_following(godot.executable_path);
    if (!at_path) return fail("pinned_godot_executable_metadata_failed:" + at_path.error());
    if (*at_path != godot.canonical_identity) return fail("pinned_godot_executable_identity_changed");
    return {};
}

Result<std::shared_ptr<const PinnedGodot>> resolve_locked(const fs::path& resources_root, std::string_view lock_text,
                                                          const std::optional<fs::path>& cache_folder) {
    auto& cache = pinned_godot_cache();
    std::lock_guard lock(cache.mutex);
    const fs::path key = root_key(resources_root);
    std::shared_ptr<const PinnedGodot> found;
    for (const auto& [root, godot] : cache.entries)
        if (root == key) found = godot;
    if (!found) {
        auto installed = cache_folder ? load_installed_resources_with_launch_cache(
                                            resources_root, *cache_folder,
                                            lock_text.empty() ? builtin_resource_lock_text() : lock_text)
                                      : load_for(resources_root, lock_text);
        if (!installed) return fail(installed.error());
        auto proved = TRY(load_pinned_godot(*installed));
        proved.lock_text = std::string(lock_text);
        found = std::make_shared<const PinnedGodot>(std::move(proved));
        cache.entries.emplace_back(key, found);
    }
    TRY_STATUS(verify_pinned_godot_identity(VerifiedGodot{found}));
    return found;
}

Result<const ResourceComponentLock*> find_godot_component(const ResourceLock& lock) {
    const ResourceComponentLock* component = nullptr;
    for (const auto& candidate : lock.components)
        if (candidate.id == kPinnedGodotComponent) {
            component = &candidate;
            break;
        }
    if (component == nullptr) return fail("pinned_godot_component_missing");
    if (component->kind != "tree") return fail("pinned_godot_component_kind_invalid");
    if (!component->executable_relative_path) return fail("pinned_godot_executable_path_missing");
    if (!check_pinned_path(*component->executable_relative_path, "godot_executable"))
        return fail("pinned_godot_executable_path_invalid");
    return component;
}

// The path handed to the system leads to the very file that was hashed.
Result<std::pair<fs::path, FileIdentity>> canonical_executable(const fs::path& root, const std::string& relative,
                                                                const FileIdentity& verified) {
    std::error_code ec;
    fs::path canonical = fs::canonical(root / relative, ec);
    if (ec) return fail("pinned_godot_executable_canonicalize_failed:" + os_error_text(ec.value()));
    auto at_path = stat_following(canonical);
    if (!at_path) return fail("pinned_godot_executable_metadata_failed:" + at_path.error());
    if (!S_ISREG(at_path->mode) || *at_path != verified) return fail("pinned_godot_executable_identity_changed");
    return std::pair{canonical, *at_path};
}

}  // namespace

const fs::path& VerifiedGodot::executable_path() const {
    if (const auto* pinned = std::get_if<std::shared_ptr<const PinnedGodot>>(&engine))
        return (*pinned)->executable_path;
    return std::get<DeveloperGodot>(engine).executable_path;
}

const FileIdentity& VerifiedGodot::executable_identity() const {
    if (const auto* pinned = std::get_if<std::shared_ptr<const PinnedGodot>>(&engine))
        return (*pinned)->canonical_identity;
    return std::get<DeveloperGodot>(engine).identity;
}


Result<PinnedGodot> load_pinned_godot(const InstalledResources& installed) {
    const ResourceComponentLock* component = TRY(find_godot_component(installed.lock()));

    auto snapshot = TRY(snapshot_locked_tree(installed, *component, "godot_app"));
    if (!snapshot_matches_lock(snapshot, *component)) return fail("pinned_godot_app_tree_mismatch");

    const std::string relative = component->installed_path + "/" + *component->executable_relative_path;
    if (!component->executable_sha256) return fail("pinned_godot_executable_sha256_missing");
    auto opened = open_below_root(installed.folder_fd(), relative);
    if (!opened) return fail("pinned_godot_executable_read_failed:" + opened.error());
    auto state = identity_of_fd(opened->get());
    if (!state) return fail("pinned_godot_executable_read_failed:" + state.error());
    // The lock pins the executable's digest but not its size: the size
    // checked is the file's own, so what is proved is one link, a regular
    // file, the pinned digest, unchanged while hashed.
    auto verified = TRY(verify_pinned_file(installed, relative, state->size, *component->executable_sha256,
                                           "godot_executable"));
    if (verified.identity.links != 1) return fail("pinned_godot_executable_hardlink_rejected");

    auto [canonical, at_path] = TRY(canonical_executable(installed.folder(), relative, verified.identity));

    save_launch_cache_quietly(installed);

    PinnedGodot godot;
    godot.executable_path = canonical;
    godot.verified_executable = std::move(verified);
    godot.resources_root = installed.folder();
    godot.tree_path = component->installed_path;
    for (auto& entry : snapshot.entries) godot.tree_entries.emplace_back(std::move(entry.relative_path), entry.identity);
    godot.files = godot.tree_entries.size();
    godot.bytes = snapshot.total_bytes;
    godot.max_depth = snapshot.max_depth;
    godot.canonical_identity = at_path;
    return godot;
}

Result<std::shared_ptr<const PinnedGodot>> pinned_godot_from_verified_tree(const VerifiedInstalledTree& tree) {
    const ResourceComponentLock* component = TRY(find_godot_component(tree.lock));
    if (!component->executable_sha256) return fail("pinned_godot_executable_sha256_missing");
    const std::string prefix = component->installed_path + "/";
    const std::string relative = prefix + *component->executable_relative_path;
    auto executable = tree.files.find(relative);
    if (executable == tree.files.end()) return fail("pinned_godot_executable_read_failed:not proved");
    if (executable->second.sha256 != *component->executable_sha256)
        return fail("pinned_godot_executable_sha256_mismatch");
    auto [canonical, at_path] = TRY(canonical_executable(tree.folder, relative, executable->second.identity));

    PinnedGodot godot;
    for (const auto& [path, file] : tree.files) {
        if (!path.starts_with(prefix)) continue;
        std::string inside = path.substr(prefix.size());
        godot.max_depth = std::max<std::uint64_t>(godot.max_depth, std::count(inside.begin(), inside.end(), '/') + 1);
        godot.bytes += file.identity.size;
        godot.tree_entries.emplace_back(std::move(inside), file.identity);
    }
    godot.files = godot.tree_entries.size();
    godot.executable_path = canonical;
    godot.verified_executable = executable->second;
    godot.resources_root = tree.folder;
    godot.tree_path = component->installed_path;
    godot.canonical_identity = at_path;
    return std::make_shared<const PinnedGodot>(std::move(godot));
}

Result<std::shared_ptr<const PinnedGodot>> resolve_pinned_godot(const fs::path& resources_root) {
    return resolve_locked(resources_root, {}, std::nullopt);
}

Result<std::shared_ptr<const PinnedGodot>> resolve_pinned_godot_with_lock(const fs::path& resources_root,
                                                                          std::string_view lock_text,
                                                                          const std::optional<fs::path>& cache_folder) {
    return resolve_locked(resources_root, lock_text, cache_folder);
}

void remember_pinned_godot(std::shared_ptr<const PinnedGodot> godot) {
    if (!godot) return;
    auto& cache = pinned_godot_cache();
    std::lock_guard lock(cache.mutex);
    const fs::path key = root_key(godot->resources_root);
    for (const auto& entry : cache.entries)
        if (entry.first == key) return;
    cache.entries.emplace_back(key, std::move(godot));
}

std::optional<fs::path> first_cached_pinned_godot_path() {
    auto& cache = pinned_godot_cache();
    std::lock_guard lock(cache.mutex);
    if (cache.entries.empty() || !cache.entries.front().second) return std::nullopt;
    return cache.entries.front().second->executable_path;
}

Status verify_pinned_godot_identity(const VerifiedGodot& godot) {
    if (const auto* pinned = std::get_if<std::shared_ptr<const PinnedGodot>>(&godot.engine)) {
        if (!*pinned) return fail("pinned_godot_component_missing");
        return recheck_pinned(**pinned);
    }
    const auto& developer = std::get<DeveloperGodot>(godot.engine);
    auto now = stat_following(developer.executable_path);
    if (!now) return fail("developer_godot_metadata_failed:" + now.error());
    if (*now != developer.identity) return fail("developer_godot_identity_changed");
    return {};
}

GodotExecutable godot_executable(const VerifiedGodot& godot) {
    return {godot.executable_path(), godot.executable_identity(),
            [godot] { return verify_pinned_godot_identity(godot); }};
}

Result<std::optional<std::string>> classify_developer_godot_file(int fd) {
    unsigned char head[16];
    std::size_t filled = 0;
    while (filled < sizeof head) {
        ssize_t n = ::read(fd, head + filled, sizeof head - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("developer_godot_unreadable:" + last_os_error());
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled >= 2 && head[0] == '#' && head[1] == '!') return std::optional<std::string>("developer_godot_script");
    if (filled >= 10 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F' && head[8] == 'A' &&
        head[9] == 'I')
        return std::optional<std::string>("developer_godot_appimage");
    return std::optional<std::string>();
}

}  // namespace zembrook
