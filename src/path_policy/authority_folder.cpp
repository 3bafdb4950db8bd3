#include "path_policy/authority_folder.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <vector>

#include "path_policy/rooted_errors.hpp"

namespace zembrook {
namespace {

// Components as comparison sees them: empty parts and "." do not count.
std::vector<std::string_view> comparable_components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        std::string_view part = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == std::string_view::npos) break;
        at = slash + 1;
    }
    return parts;
}

}  // namespace

Result<ProjectRootHandle> read_project_authority_metadata(std::string_view absolute_path) {
    if (absolute_path.empty() || absolute_path.front() != '/') return fail("project_authority_path_not_absolute");
    auto canonical = canonical_path(absolute_path);
    if (!canonical) return fail(rooted_os_error("project_authority_unavailable", canonical.error()));
    if (comparable_components(*canonical) != comparable_components(absolute_path)) {
        return fail("project_authority_path_not_canonical");
    }
    const std::string c_path(absolute_path);  // NUL-free: it resolved
    struct stat seen {};
    if (::lstat(c_path.c_str(), &seen) != 0) return fail(rooted_os_error("project_authority_metadata_failed", errno));
    if (!S_ISDIR(seen.st_mode)) return fail("project_authority_identity_type_changed");
    UniqueFd fd = TRY(open_root_by_components(absolute_path));
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) return fail(rooted_os_error("project_authority_identity_read_failed", errno));
    if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
        return fail("project_authority_identity_changed_during_open");
    }
    auto device = static_cast<std::uint64_t>(opened.st_dev);
    auto inode = static_cast<std::uint64_t>(opened.st_ino);
    return ProjectRootHandle{unix_identity(device, inode), std::string(absolute_path), device, inode, std::move(fd)};
}

}  // namespace zembrook
