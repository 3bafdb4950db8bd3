#include "compat/folder_report.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "path_policy/owned_fd.hpp"
#include "path_policy/project_identity.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::compat {
namespace {

// No entry but "." and "..": read through the bound descriptor, never the path.
bool folder_is_empty(const ProjectRootHandle& root) {
    int fd = ::openat(root.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool empty = true;
    while (dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

}  // namespace

Result<FolderReport> check_project_compat_at(std::string_view folder_path, const FilesystemIdentity& identity) {
    if (!std::holds_alternative<UnixFileIdentity>(identity)) return fail("project_root_identity_platform_mismatch");
    auto root = TRY(open_project_root_checked(folder_path, identity));
    FolderReport report;
    report.godot_project = TRY(probe_project_godot_file(root));
    report.empty_project = folder_is_empty(root);
    report.project_identity = read_project_identity(root);
    return report;
}

}  // namespace zembrook::compat
