#include "path_policy/rename_move.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

#include "path_policy/private_folders.hpp"
#include "path_policy/rooted_errors.hpp"
#include "path_policy/rooted_path.hpp"

namespace zembrook {

Status rename_rooted_new(const ProjectRootHandle& handle, std::string_view source, std::string_view destination) {
    RootedParent from = TRY(open_rooted_parent(handle, source, false));
    RootedParent to = TRY(open_rooted_parent(handle, destination, true));
    if (::renameat2(from.dir.get(), from.name.c_str(), to.dir.get(), to.name.c_str(), RENAME_NOREPLACE) != 0) {
        return fail(rooted_os_error("project_rooted_rename_new_failed", errno));
    }
    // Both folders, even when they are one: each holds one side of the move.
    if (auto synced = fsync_with_retry(from.dir.get()); !synced) return fail(parent_sync_failed(synced.error()));
    if (auto synced = fsync_with_retry(to.dir.get()); !synced) return fail(parent_sync_failed(synced.error()));
    return {};
}

Status move_rooted_into_directory(const ProjectRootHandle& handle, std::string_view holding,
                                  std::string_view source) {
    std::string_view trimmed = source;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    std::size_t slash = trimmed.rfind('/');
    std::string_view source_parent = slash == std::string_view::npos ? std::string_view() : trimmed.substr(0, slash);
    if (!source_parent.empty()) {
        auto components = TRY(split_rooted_relative_path(join_rooted_path(holding, source_parent)));
        TRY(open_rooted_directory(handle, components, true));
    }
    std::string destination(holding);
    destination += '/';
    destination += source;
    return rename_rooted_new(handle, source, destination);
}

Result<CreatedFolder> create_rooted_private_directory(const ProjectRootHandle& handle, std::string_view relative) {
    ProjectRootHandle created = TRY(create_rooted_directory_exclusive(handle, relative, 0700));
    return CreatedFolder{created.identity, std::move(created.path), created.device, created.inode};
}

}  // namespace zembrook
