#include "engines/game_side/shipped_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/os_error.hpp"
#include "base/own_files.hpp"
#include "path_policy/atomic_write.hpp"
#include "path_policy/metadata.hpp"
#include "path_policy/owned_fd.hpp"
#include "path_policy/rooted_path.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;

std::string join(std::string_view destination, std::string_view name) {
    return destination.empty() ? std::string(name) : std::string(destination) + "/" + std::string(name);
}

// The names in the folder, sorted, so every run copies in the same order.
Result<std::vector<std::string>> list_names(const fs::path& folder) {
    DirStream dir(::opendir(folder.c_str()));
    if (!dir) return std::unexpected("rooms_addon_read_failed:" + last_os_error());
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) return std::unexpected("rooms_addon_entry_failed:" + last_os_error());
            break;
        }
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

Result<std::uint64_t> copy_folder(const fs::path& source, const ProjectRootHandle& root, const std::string& destination,
                                  const ShippedEntryFilter& filter, const KeepExistingHook& keep_existing, int depth) {
    if (depth > kShippedTreeMaxDepth) return std::unexpected("rooms_addon_read_failed:" + os_error_text(ELOOP));
    auto names = TRY(list_names(source));
    std::uint64_t written = 0;
    for (const auto& name : names) {
        if (name == ".DS_Store" || name == ".godot") continue;
        if (filter && !filter(name)) continue;
        const fs::path from = source / name;
        const std::string to = join(destination, name);
        struct ::stat st {};
        if (::lstat(from.c_str(), &st) != 0) return std::unexpected("rooms_addon_entry_failed:" + last_os_error());
        if (S_ISDIR(st.st_mode)) {
            if (auto made = create_rooted_directories(root, to); !made)
                return std::unexpected("rooms_addon_dir_failed:" + to + ":" + made.error());
            written += TRY(copy_folder(from, root, to, filter, keep_existing, depth + 1));
            continue;
        }
        if (!S_ISREG(st.st_mode)) continue;  // a link or a special file is not ours to ship
        if (keep_existing && keep_existing(to)) {
            if (auto there = read_rooted_file_identity(root, to); there) continue;
        }
        auto bytes = read_own_file(from, kShippedFileMaxBytes);
        if (!bytes || !*bytes)
            return std::unexpected("rooms_addon_file_failed:" + to + ":" +
                                   (bytes ? os_error_text(ENOENT) : std::string(own_file_error_reason(bytes.error()))));
        if (compare_rooted_file_bytes(root, to, **bytes)) continue;
        if (auto wrote = write_rooted_file_atomic(root, to, **bytes, AtomicWriteMode::Replace); !wrote)
            return std::unexpected("rooms_addon_write_failed:" + to + ":" + wrote.error());
        ++written;
    }
    return written;
}

}  // namespace

bool not_a_test_file(std::string_view name) { return name.find(".test.") == std::string_view::npos; }

Result<std::uint64_t> sync_shipped_tree_into_project(const fs::path& source, const ProjectRootHandle& root,
                                                     std::string_view destination, const ShippedEntryFilter& filter,
                                                     const KeepExistingHook& keep_existing) {
    if (!destination.empty()) {
        if (auto made = create_rooted_directories(root, destination); !made)
            return std::unexpected("rooms_addon_root_failed:" + made.error());
    }
    return copy_folder(source, root, std::string(destination), filter, keep_existing, 0);
}

}  // namespace zembrook::engines
