#include "path_policy/link_publish.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "path_policy/file_io.hpp"
#include "path_policy/file_stream.hpp"
#include "path_policy/rooted_errors.hpp"
#include "path_policy/rooted_path.hpp"

namespace zembrook {

Status publish_rooted_file_by_link(const ProjectRootHandle& handle, std::string_view source,
                                   std::string_view destination) {
    RootedParent from = TRY(open_rooted_parent(handle, source, false));
    RootedParent to = TRY(open_rooted_parent(handle, destination, true));
    // Flags 0: a symbolic link at the source is linked as itself, never followed.
    if (::linkat(from.dir.get(), from.name.c_str(), to.dir.get(), to.name.c_str(), 0) != 0) {
        return fail(rooted_os_error("project_rooted_publish_new_failed", errno));
    }
    if (auto synced = fsync_with_retry(to.dir.get()); !synced) return fail(parent_sync_failed(synced.error()));
    return {};
}

Status sync_rooted_file(const ProjectRootHandle& handle, std::string_view relative) {
    constexpr std::string_view kSyncFailed = "project_rooted_sync_file_failed";
    RootedParent parent = TRY(open_rooted_parent(handle, relative, false));
    UniqueFd fd(open_rooted_name_for_reading(parent.dir.get(), parent.name.c_str()));
    if (!fd) return fail(rooted_os_error("project_rooted_sync_file_open_failed", errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(rooted_os_error("project_rooted_sync_file_metadata_failed", errno));
    if (!S_ISREG(st.st_mode)) return fail("project_rooted_sync_file_not_regular");
    if (int err = fsync_once(fd.get()); err != 0) return fail(rooted_os_error(kSyncFailed, err));
    if (int err = fsync_once(parent.dir.get()); err != 0) return fail(rooted_os_error(kSyncFailed, err));
    return {};
}

}  // namespace zembrook
