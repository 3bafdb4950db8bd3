#include "path_policy/metadata.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "path_policy/rooted_errors.hpp"
#include "path_policy/rooted_path.hpp"

namespace zembrook {
namespace {

// The status of the name, or the errno of fstatat.
struct NameStatus {
    int err = 0;
    struct stat st {};
};

Result<NameStatus> stat_name(const ProjectRootHandle& handle, std::string_view relative) {
    RootedParent parent = TRY(open_rooted_parent(handle, relative, false));
    NameStatus status;
    if (::fstatat(parent.dir.get(), parent.name.c_str(), &status.st, AT_SYMLINK_NOFOLLOW) != 0) status.err = errno;
    return status;
}

}  // namespace

Result<RootedFileIdentity> read_rooted_file_identity(const ProjectRootHandle& handle, std::string_view relative) {
    NameStatus status = TRY(stat_name(handle, relative));
    if (status.err != 0) return fail(rooted_os_error("project_rooted_identity_failed", status.err));
    if (!S_ISREG(status.st.st_mode)) return fail("project_rooted_identity_not_regular");
    auto device = static_cast<std::uint64_t>(status.st.st_dev);
    auto inode = static_cast<std::uint64_t>(status.st.st_ino);
    return RootedFileIdentity{unix_identity(device, inode), join_rooted_path(handle.path, relative), device, inode};
}

Result<std::uint64_t> read_rooted_file_length(const ProjectRootHandle& handle, std::string_view relative) {
    NameStatus status = TRY(stat_name(handle, relative));
    if (status.err != 0) return fail(rooted_os_error("project_rooted_length_failed", status.err));
    if (!S_ISREG(status.st.st_mode) || status.st.st_size < 0) return fail("project_rooted_length_not_regular");
    return static_cast<std::uint64_t>(status.st.st_size);
}

Result<std::optional<std::uint64_t>> read_rooted_file_length_optional(const ProjectRootHandle& handle,
                                                                      std::string_view relative) {
    NameStatus status = TRY(stat_name(handle, relative));
    if (status.err == ENOENT) return std::optional<std::uint64_t>();
    if (status.err != 0) return fail(rooted_os_error("project_rooted_optional_length_failed", status.err));
    const struct stat& st = status.st;
    if (!S_ISREG(st.st_mode) || st.st_size < 0 || st.st_dev != handle.device || st.st_uid != ::geteuid() ||
        st.st_nlink != 1) {
        return fail("project_rooted_optional_length_identity_invalid");
    }
    return std::optional<std::uint64_t>(static_cast<std::uint64_t>(st.st_size));
}

Result<std::optional<ProjectRootHandle>> stat_rooted_child(const ProjectRootHandle& handle, std::string_view relative) {
    using Answer = std::optional<ProjectRootHandle>;
    NameStatus status = TRY(stat_name(handle, relative));
    if (status.err == ENOENT) return Answer();
    if (status.err != 0) return fail(rooted_os_error("project_rooted_child_metadata_failed", status.err));
    if (!S_ISDIR(status.st.st_mode)) return fail("project_rooted_child_not_directory");
    ProjectRootHandle child = TRY(read_rooted_child_identity(handle, relative));
    if (child.device != static_cast<std::uint64_t>(status.st.st_dev) ||
        child.inode != static_cast<std::uint64_t>(status.st.st_ino)) {
        return fail("project_rooted_child_changed_during_open");
    }
    return Answer(std::move(child));
}

}  // namespace zembrook
