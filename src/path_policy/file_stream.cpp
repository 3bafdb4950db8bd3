#include "path_policy/file_stream.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "path_policy/rooted_errors.hpp"
#include "path_policy/rooted_path.hpp"

namespace zembrook {
namespace {

void clear_nonblocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

int open_rooted_name_for_reading(int dir_fd, const char* name) {
    return ::openat(dir_fd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
}

Result<UniqueFd> create_rooted_write_stream(const ProjectRootHandle& handle, std::string_view relative, mode_t mode) {
    if (mode != 0600 && mode != 0644 && mode != 0755) return fail("project_rooted_file_mode_invalid");
    RootedParent parent = TRY(open_rooted_parent(handle, relative, false));
    UniqueFd fd(::openat(parent.dir.get(), parent.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         mode));
    if (!fd) return fail(rooted_os_error("project_rooted_stream_create_failed", errno));
    if (::fchmod(fd.get(), mode) != 0) return fail(rooted_os_error("project_rooted_stream_mode_failed", errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(rooted_os_error("project_rooted_stream_identity_failed", errno));
    if (!S_ISREG(st.st_mode) || st.st_dev != handle.device || (st.st_mode & 07777) != mode || st.st_nlink != 1 ||
        st.st_uid != ::geteuid()) {
        return fail("project_rooted_stream_identity_not_regular");
    }
    if (auto synced = fsync_with_retry(parent.dir.get()); !synced) return fail(parent_sync_failed(synced.error()));
    return fd;
}

Result<RootedReadStream> open_rooted_read_stream(const ProjectRootHandle& handle, std::string_view relative) {
    RootedParent parent = TRY(open_rooted_parent(handle, relative, false));
    UniqueFd fd(open_rooted_name_for_reading(parent.dir.get(), parent.name.c_str()));
    if (!fd) return fail(rooted_os_error("project_rooted_stream_read_open_failed", errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(rooted_os_error("project_rooted_stream_read_identity_failed", errno));
    if (!S_ISREG(st.st_mode) || st.st_dev != handle.device || st.st_uid != ::geteuid() || st.st_nlink != 1) {
        return fail("project_rooted_stream_read_identity_invalid");
    }
    clear_nonblocking(fd.get());
    return RootedReadStream{std::move(fd), entry_identity_from_stat(st)};
}

Result<std::optional<RootedReadStream>> open_rooted_read_stream_optional(const ProjectRootHandle& handle,
                                                                         std::string_view relative) {
    using Answer = std::optional<RootedReadStream>;
    auto components = TRY(split_rooted_relative_path(relative));
    if (components.empty()) return fail(std::string(kPathEmpty));
    RootedComponents parent_components(components.begin(), components.end() - 1);
    auto parent = TRY(open_rooted_directory_optional(handle.fd.get(), parent_components));
    if (!parent) return Answer();
    std::string name = TRY(validate_rooted_path_component(components.back()));
    UniqueFd fd(open_rooted_name_for_reading(parent->get(), name.c_str()));
    if (!fd) {
        if (errno == ENOENT) return Answer();
        return fail(rooted_os_error("project_rooted_optional_stream_read_open_failed", errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return fail(rooted_os_error("project_rooted_optional_stream_read_identity_failed", errno));
    }
    if (!S_ISREG(st.st_mode)) return fail("project_rooted_optional_stream_read_identity_invalid.kind");
    if (st.st_dev != handle.device) return fail("project_rooted_optional_stream_read_identity_invalid.device");
    if (st.st_uid != ::geteuid()) return fail("project_rooted_optional_stream_read_identity_invalid.uid");
    if (st.st_nlink != 1) return fail("project_rooted_optional_stream_read_identity_invalid.links");
    clear_nonblocking(fd.get());
    return Answer(RootedReadStream{std::move(fd), entry_identity_from_stat(st)});
}

}  // namespace zembrook
