#include "path_policy/lock_files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "path_policy/file_io.hpp"
#include "path_policy/rooted_errors.hpp"
#include "path_policy/rooted_path.hpp"

namespace zembrook {

bool is_special_file(mode_t mode) { return !S_ISREG(mode) && !S_ISDIR(mode); }

Result<UniqueFd> open_rooted_lock_file(const ProjectRootHandle& handle, std::string_view relative, bool create) {
    RootedParent parent = TRY(open_rooted_parent(handle, relative, create));
    int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT | O_EXCL : O_NONBLOCK);
    UniqueFd fd(::openat(parent.dir.get(), parent.name.c_str(), flags, 0600));
    if (!fd) return fail(rooted_os_error("project_rooted_lock_open_failed", errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(rooted_os_error("project_rooted_lock_metadata_failed", errno));
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0777) != 0600 || st.st_uid != ::geteuid()) {
        return fail("project_rooted_lock_identity_invalid");
    }
    if (!create) {
        // Opened without waiting in case a pipe sat at the name; the caller
        // gets an ordinary blocking descriptor of the file it checked.
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    }
    if (create) {
        if (int err = fsync_once(fd.get()); err != 0) return fail(rooted_os_error("project_rooted_lock_sync_failed", err));
        if (int err = fsync_once(parent.dir.get()); err != 0) {
            return fail(rooted_os_error("project_rooted_lock_sync_failed", err));
        }
    }
    return fd;
}

Result<UniqueFd> open_rooted_file_for_reading(const ProjectRootHandle& handle, std::string_view relative) {
    RootedParent parent = TRY(open_rooted_parent(handle, relative, false));
    UniqueFd fd(::openat(parent.dir.get(), parent.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return fail(read_open_failed(errno));
    return fd;
}

Result<std::string> read_rooted_file_to_end(const ProjectRootHandle& handle, std::string_view relative) {
    UniqueFd fd = TRY(open_rooted_file_for_reading(handle, relative));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(read_failed(errno));
    if (is_special_file(st.st_mode)) return fail(std::string(kReadSpecialFileRejected));
    auto bytes = read_to_end(fd.get());
    if (!bytes) return fail(read_failed(bytes.error()));
    return std::move(*bytes);
}

}  // namespace zembrook
