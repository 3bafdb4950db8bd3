#include "path_policy/removal.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <type_traits>

#include "path_policy/file_io.hpp"
#include "path_policy/rooted_errors.hpp"
#include "path_policy/rooted_path.hpp"

namespace zembrook {
namespace {

struct RemovalKind {
    int unlink_flags;
    std::string_view remove_failed;
    std::string_view identity_failed;
    std::string_view identity_changed;
    std::string (*sync_failed)(int);
};

const RemovalKind kFile{0, "project_rooted_remove_failed", "project_rooted_remove_identity_failed",
                        "project_rooted_remove_identity_changed", remove_sync_failed};
const RemovalKind kFolder{AT_REMOVEDIR, "project_rooted_remove_dir_failed", "project_rooted_remove_dir_identity_failed",
                          "project_rooted_remove_dir_identity_changed", remove_dir_sync_failed};

// `matches` decides, from the entry's status, whether it may go; null for a
// plain removal.
template <class Matches>
Status remove_entry(const ProjectRootHandle& handle, std::string_view relative, const RemovalKind& kind,
                    Matches matches, ParentSync sync = ParentSync::after_removal) {
    RootedParent parent = TRY(open_rooted_parent(handle, relative, false));
    const int dir = parent.dir.get();
    const char* name = parent.name.c_str();
    bool gone = false;
    if constexpr (!std::is_same_v<Matches, std::nullptr_t>) {
        struct stat st {};
        if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return fail(rooted_os_error(kind.identity_failed, errno));
            gone = true;
        } else if (!matches(st)) {
            return fail(std::string(kind.identity_changed));
        }
    }
    if (!gone && ::unlinkat(dir, name, kind.unlink_flags) != 0 && errno != ENOENT) {
        return fail(rooted_os_error(kind.remove_failed, errno));
    }
    if (sync == ParentSync::by_caller) return {};
    if (int err = fsync_once(dir); err != 0) return fail(kind.sync_failed(err));
    return {};
}

}  // namespace

Status remove_rooted_file(const ProjectRootHandle& handle, std::string_view relative) {
    return remove_entry(handle, relative, kFile, nullptr);
}

Status remove_rooted_directory(const ProjectRootHandle& handle, std::string_view relative) {
    return remove_entry(handle, relative, kFolder, nullptr);
}

Status remove_rooted_file_checked(const ProjectRootHandle& handle, std::string_view relative,
                                  std::uint64_t expected_device, std::uint64_t expected_inode, ParentSync sync) {
    return remove_entry(
        handle, relative, kFile,
        [&](const struct stat& st) {
            return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_dev) == expected_device &&
                   static_cast<std::uint64_t>(st.st_ino) == expected_inode;
        },
        sync);
}

Status remove_rooted_directory_checked(const ProjectRootHandle& handle, std::string_view relative,
                                       const FilesystemIdentity& expected, ParentSync sync) {
    return remove_entry(
        handle, relative, kFolder,
        [&](const struct stat& st) {
            return S_ISDIR(st.st_mode) &&
                   identity_is(expected, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
        },
        sync);
}

}  // namespace zembrook
