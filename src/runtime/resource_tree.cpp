#include "runtime/resource_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "base/hashing.hpp"
#include "base/os_error.hpp"
#include "runtime/stage_utilities.hpp"
#include "base/utf8.hpp"

namespace zembrook {
namespace {

std::string walk_error(const WalkSettings& settings, std::string_view fault) {
    std::string text = settings.label;
    text.append("_inventory_");
    text.append(fault);
    return text;
}

void observe(const WalkSettings& settings, std::string_view step, std::string_view path) {
    if (settings.observer) settings.observer(step, path);
}

Status walk_child(int folder, const std::string& name, const std::string& child, const WalkSettings& settings,
                  WalkState& state) {
    const auto failed = [&](const std::string& error) { return fail(inventory_error(settings.label, error)); };
    UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_DIRECTORY));
    bool as_folder = static_cast<bool>(fd);
    if (!fd) {
        if (errno != ENOTDIR) return failed(last_os_error());
        fd.reset(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (!fd) return failed(last_os_error());
    }
    auto opened = identity_of_fd(fd.get());
    if (!opened) return failed(opened.error());
    observe(settings, "entry_opened", child);

    if (!as_folder) {
        if (!S_ISREG(opened->mode)) return fail(walk_error(settings, "special_entry"));
        if (opened->links != 1) return fail(walk_error(settings, "hardlink_rejected"));
        if (state.files.size() >= settings.max_files) return fail(walk_error(settings, "file_limit_exceeded"));
        state.total_bytes = add_saturating(state.total_bytes, opened->size);
        if (state.total_bytes > settings.max_bytes) return fail(walk_error(settings, "byte_limit_exceeded"));
        std::string digest;
        if (settings.hash) {
            auto hashed = sha256_of_open_file(fd.get());
            if (!hashed) return failed(hashed.error());
            digest = std::move(*hashed);
        }
        state.files.push_back({child, std::move(digest), *opened});
    } else {
        if (!S_ISDIR(opened->mode)) return fail(walk_error(settings, "special_entry"));
        auto depth = static_cast<std::uint64_t>(std::count(child.begin(), child.end(), '/')) + 1;
        if (depth >= settings.max_depth) return fail(walk_error(settings, "depth_exceeded"));
        state.folders.insert(child);
        TRY_STATUS(walk_inventory(fd.get(), child, settings, state));
    }
    auto after = identity_of_fd(fd.get());
    if (!after) return failed(after.error());
    if (!same_file_state(*opened, *after)) return fail(walk_error(settings, "entry_changed"));
    return {};
}

}  // namespace

FileIdentity identity_of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev),  static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_nlink),
            st.st_mtim.tv_sec,                     st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec,                     st.st_ctim.tv_nsec,
            static_cast<std::uint32_t>(st.st_mode)};
}

Result<FileIdentity> identity_of_fd(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(last_os_error());
    return identity_of(st);
}

Result<UniqueFd> open_below_root(int root, std::string_view path, bool folder_only) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = path.find('/', start);
        std::string_view part =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos)
            return fail("resource_path_invalid");
        components.emplace_back(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    UniqueFd current;
    int parent = root;
    for (std::size_t i = 0; i < components.size(); ++i) {
        bool last = i + 1 == components.size();
        int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW;
        flags |= last ? O_NONBLOCK | (folder_only ? O_DIRECTORY : 0) : O_DIRECTORY;
        UniqueFd next(::openat(parent, components[i].c_str(), flags));
        if (!next) return fail(last_os_error());
        current = std::move(next);
        parent = current.get();
    }
    return current;
}

Result<std::string> sha256_of_open_file(int fd) {
    Sha256 hasher;
    std::vector<char> buffer(1 << 20);
    while (true) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(last_os_error());
        if (n == 0) break;
        hasher.update(buffer.data(), static_cast<std::size_t>(n));
    }
    return hex_lower(hasher.finish());
}

Result<std::vector<std::string>> list_directory_names(int folder) {
    int copy = ::dup(folder);
    if (copy < 0) return fail(last_os_error());
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        std::string error = last_os_error();
        ::close(copy);
        return fail(error);
    }
    ::rewinddir(dir);
    std::vector<std::string> names;
    std::string error;
    while (true) {
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) error = last_os_error();
            break;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (utf8_lossy(name) != name) {
            error = "utf8";
            break;
        }
        names.emplace_back(name);
    }
    ::closedir(dir);
    if (!error.empty()) return fail(error);
    std::sort(names.begin(), names.end());
    return names;
}

Status walk_inventory(int folder, std::string_view relative, const WalkSettings& settings, WalkState& state) {
    const auto failed = [&](const std::string& error) { return fail(inventory_error(settings.label, error)); };
    auto before = identity_of_fd(folder);
    if (!before) return failed(before.error());
    if (!S_ISDIR(before->mode)) return fail(walk_error(settings, "special_entry"));
    auto names = list_directory_names(folder);
    if (!names) return failed(names.error());
    observe(settings, "directory_snapshot", relative);

    for (const auto& name : *names) {
        state.entries_seen = add_saturating(state.entries_seen, 1);
        if (state.entries_seen > settings.max_entries) return fail(walk_error(settings, "entry_limit_exceeded"));
        std::string child = relative.empty() ? name : std::string(relative) + "/" + name;
        TRY_STATUS(walk_child(folder, name, child, settings, state));
    }

    observe(settings, "directory_before_resnapshot", relative);
    auto again = list_directory_names(folder);
    if (!again) return failed(again.error());
    auto after = identity_of_fd(folder);
    if (!after) return failed(after.error());
    if (*again != *names || !same_file_state(*before, *after)) return fail(walk_error(settings, "directory_changed"));
    return {};
}

std::string resource_tree_sha256(const std::vector<InventoryEntry>& sorted_entries) {
    Sha256 hasher;
    static constexpr char kHeader[] = "ZEMBROOK_VAVA662_RESOURCE_TREE_V1";
    hasher.update(kHeader, sizeof kHeader);  // the text and its terminating zero byte
    const char zero = '\0', newline = '\n';
    for (const auto& entry : sorted_entries) {
        hasher.update(entry.relative_path);
        hasher.update(&zero, 1);
        hasher.update(std::to_string(entry.identity.size));
        hasher.update(&zero, 1);
        hasher.update(entry.sha256);
        hasher.update(&newline, 1);
    }
    return hex_lower(hasher.finish());
}

std::set<std::string> add_ancestor_directories(std::set<std::string> paths) {
    std::set<std::string> folders;
    for (const auto& path : paths)
        for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            folders.insert(path.substr(0, slash));
    paths.merge(folders);
    return paths;
}

}  // namespace zembrook
