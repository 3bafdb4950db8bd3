#include "path_policy/private_folders.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "path_policy/file_io.hpp"
#include "path_policy/rooted_errors.hpp"
#include "path_policy/rooted_path.hpp"

namespace zembrook {

Result<ProjectRootHandle> create_rooted_directory_exclusive(const ProjectRootHandle& handle,
                                                            std::string_view relative, mode_t mode) {
    if (mode != 0700 && mode != 0755) return fail("project_rooted_directory_mode_invalid");
    RootedParent parent = TRY(open_rooted_parent(handle, relative, true));
    const int dir = parent.dir.get();
    const char* name = parent.name.c_str();
    if (::mkdirat(dir, name, mode) != 0) return fail(rooted_os_error("project_rooted_mkdir_exclusive_failed", errno));
    if (auto synced = fsync_with_retry(dir); !synced) return fail(parent_sync_failed(synced.error()));

    struct stat named {};
    if (::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(rooted_os_error("project_rooted_created_directory_metadata_failed", errno));
    }
    if (!S_ISDIR(named.st_mode)) return fail("project_rooted_created_directory_not_directory");
    UniqueFd fd(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return fail(rooted_os_error("project_rooted_created_directory_open_failed", errno));

    constexpr std::string_view kIdentityFailed = "project_rooted_created_directory_identity_failed";
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) return fail(rooted_os_error(kIdentityFailed, errno));
    if (!S_ISDIR(opened.st_mode) || opened.st_dev != handle.device || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino || opened.st_uid != ::geteuid()) {
        return fail("project_rooted_created_directory_identity_invalid");
    }
    // The umask may have narrowed the mode and inherited defaults widened it.
    if (::fchmod(fd.get(), mode) != 0) return fail(rooted_os_error("project_rooted_created_directory_mode_failed", errno));
    struct stat after {};
    if (::fstat(fd.get(), &after) != 0) return fail(rooted_os_error(kIdentityFailed, errno));
    if (after.st_dev != opened.st_dev || after.st_ino != opened.st_ino || (after.st_mode & 07777) != mode) {
        return fail("project_rooted_created_directory_mode_invalid");
    }
    if (auto synced = fsync_with_retry(fd.get()); !synced) {
        return fail(rooted_os_error("project_rooted_created_directory_sync_failed", synced.error()));
    }
    auto device = static_cast<std::uint64_t>(after.st_dev);
    auto inode = static_cast<std::uint64_t>(after.st_ino);
    return ProjectRootHandle{unix_identity(device, inode), join_rooted_path(handle.path, relative), device, inode,
                             std::move(fd)};
}

Result<ProjectRootHandle> ensure_rooted_private_directory(const ProjectRootHandle& handle,
                                                          std::string_view relative) {
    ProjectRootHandle child = TRY(read_rooted_child_identity(handle, relative));
    struct stat st {};
    if (::fstat(child.fd.get(), &st) != 0) {
        return fail(rooted_os_error("project_rooted_private_directory_identity_failed", errno));
    }
    if (!S_ISDIR(st.st_mode) || st.st_dev != child.device || st.st_ino != child.inode ||
        (st.st_mode & 07777) != 0700 || st.st_uid != ::geteuid()) {
        return fail("project_rooted_private_directory_identity_invalid");
    }
    return child;
}

Result<RootedEntryIdentity> secure_rooted_socket(const ProjectRootHandle& handle, std::string_view relative) {
    RootedParent parent = TRY(open_rooted_parent(handle, relative, false));
    const int dir = parent.dir.get();
    const char* name = parent.name.c_str();
    constexpr std::string_view kIdentityFailed = "project_rooted_socket_identity_failed";
    struct stat before {};
    if (::fstatat(dir, name, &before, AT_SYMLINK_NOFOLLOW) != 0) return fail(rooted_os_error(kIdentityFailed, errno));
    if (!S_ISSOCK(before.st_mode) || before.st_dev != handle.device || before.st_uid != ::geteuid() ||
        before.st_nlink != 1) {
        return fail("project_rooted_socket_identity_invalid");
    }
    if (::fchmodat(dir, name, 0600, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(rooted_os_error("project_rooted_socket_mode_failed", errno));
    }
    struct stat after {};
    if (::fstatat(dir, name, &after, AT_SYMLINK_NOFOLLOW) != 0) return fail(rooted_os_error(kIdentityFailed, errno));
    if (!S_ISSOCK(after.st_mode) || after.st_dev != before.st_dev || after.st_ino != before.st_ino ||
        after.st_uid != ::geteuid() || after.st_nlink != 1 || (after.st_mode & 07777) != 0600) {
        return fail("project_rooted_socket_mode_invalid");
    }
    if (int err = fsync_once(dir); err != 0) return fail(rooted_os_error("project_rooted_socket_parent_sync_failed", err));
    return entry_identity_from_stat(after);
}

}  // namespace zembrook
