#include "engines/project_copy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "base/os_error.hpp"
#include "base/utf8.hpp"
#include "path_policy/owned_fd.hpp"
#include "path_policy/private_folders.hpp"
#include "path_policy/removal.hpp"
#include "path_policy/root_handle.hpp"
#include "path_policy/tree_removal.hpp"

namespace zembrook::engines {
namespace {

constexpr std::size_t kCopyPiece = 1024 * 1024;

// The names of a folder, read at once so the folder's descriptor is the
// only one its listing holds.
Result<std::vector<std::string>> list_names(int dir_fd) {
    int dup_fd = ::dup(dir_fd);
    if (dup_fd < 0) return fail("project_copy_read_failed:" + last_os_error());
    DIR* dir = ::fdopendir(dup_fd);
    if (dir == nullptr) {
        int err = errno;
        ::close(dup_fd);
        return fail("project_copy_read_failed:" + os_error_text(err));
    }
    ::rewinddir(dir);
    std::vector<std::string> names;
    while (true) {
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            int err = errno;
            ::closedir(dir);
            if (err != 0) return fail("project_copy_read_failed:" + os_error_text(err));
            return names;
        }
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
}

Status copy_file(int source_dir, int target_dir, const std::string& name, const struct stat& seen,
                 const StopCheck& stop, std::vector<char>& buffer) {
    UniqueFd in(::openat(source_dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in) return fail("project_copy_read_failed:" + last_os_error());
    struct stat opened{};
    if (::fstat(in.get(), &opened) != 0) return fail("project_copy_read_failed:" + last_os_error());
    // Swapped for something else after it was listed: left out like any
    // entry that is not a regular file.
    if (!S_ISREG(opened.st_mode) || opened.st_ino != seen.st_ino || opened.st_dev != seen.st_dev) return {};
    const mode_t mode = opened.st_mode & 0777;
    UniqueFd out(::openat(target_dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return fail("project_copy_file_failed:" + last_os_error());
    while (true) {
        TRY_STATUS(run_stop_check(stop));
        ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail("project_copy_file_failed:" + last_os_error());
        }
        if (got == 0) break;
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(got)) {
            ssize_t wrote = ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(got) - done);
            if (wrote < 0) {
                if (errno == EINTR) continue;
                return fail("project_copy_file_failed:" + last_os_error());
            }
            done += static_cast<std::size_t>(wrote);
        }
    }
    if (::fchmod(out.get(), mode) != 0) return fail("project_copy_file_failed:" + last_os_error());
    return {};
}

Status copy_tree(int source_dir, int target_dir, bool top, int depth, const StopCheck& stop,
                 std::vector<char>& buffer) {
    if (depth > kProjectCopyMaxDepth)
        return fail("project_copy_read_failed:the project's folders nest deeper than " +
                    std::to_string(kProjectCopyMaxDepth) + " levels");
    auto names = TRY(list_names(source_dir));
    for (const auto& name : names) {
        TRY_STATUS(run_stop_check(stop));
        struct stat st{};
        if (::fstatat(source_dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return fail("project_copy_read_failed:" + last_os_error());
        if (S_ISDIR(st.st_mode)) {
            if (top && name == ".godot") continue;
            UniqueFd sub_source(::openat(source_dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!sub_source) return fail("project_copy_read_failed:" + last_os_error());
            if (::mkdirat(target_dir, name.c_str(), 0777) != 0)
                return fail("project_copy_folder_failed:" + last_os_error());
            UniqueFd sub_target(::openat(target_dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!sub_target) return fail("project_copy_folder_failed:" + last_os_error());
            TRY_STATUS(copy_tree(sub_source.get(), sub_target.get(), false, depth + 1, stop, buffer));
            continue;
        }
        // Links (to anything), pipes, sockets and devices stay behind: a
        // pipe would block the copy, a device would copy its endless
        // content, a link could lead outside the project.
        if (!S_ISREG(st.st_mode)) continue;
        TRY_STATUS(copy_file(source_dir, target_dir, name, st, stop, buffer));
    }
    return {};
}

bool copy_name_exists(const std::filesystem::path& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

Result<std::string> copy_project_folder(std::string_view folder, std::string_view label, const StopCheck& stop) {
    std::filesystem::path source(folder);
    if (!source.has_relative_path()) return fail("project_copy_no_parent_folder");
    if (!source.has_filename()) return fail("project_copy_no_folder_name");
    const std::filesystem::path parent = source.parent_path();
    const std::string name = utf8_lossy(source.filename().string());
    const std::string base = name + " (" + std::string(label) + ")";

    std::string chosen = base;
    for (std::uint64_t n = 2; copy_name_exists(parent / chosen); ++n) chosen = base + " " + std::to_string(n);

    auto source_root = open_project_root(folder);
    if (!source_root) return fail("project_copy_read_failed:" + source_root.error());
    auto parent_root = open_project_root(parent.string());
    if (!parent_root) return fail("project_copy_folder_failed:" + parent_root.error());
    auto target = create_rooted_directory_exclusive(*parent_root, chosen, 0755);
    if (!target) return fail("project_copy_folder_failed:" + target.error());

    std::vector<char> buffer(kCopyPiece);
    auto copied = copy_tree(source_root->fd.get(), target->fd.get(), true, 0, stop, buffer);
    if (!copied) {
        // Nothing half-made stays beside the project; a failure to clean up
        // does not hide the copy's own error.
        (void)remove_rooted_tree_cancellable(*target, {});
        (void)remove_rooted_directory_checked(*parent_root, chosen, target->identity);
        return fail(copied.error());
    }
    return (parent / chosen).string();
}

}  // namespace zembrook::engines
