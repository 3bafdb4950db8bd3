#include "path_policy/root_handle.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "path_policy/rooted_errors.hpp"

namespace zembrook {
namespace {

constexpr int kRootWalkDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

RootedEntryIdentity entry_identity_from_stat(const struct stat& st) {
    return RootedEntryIdentity{
        static_cast<std::uint64_t>(st.st_dev),   static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::uint64_t>(st.st_nlink), static_cast<std::uint64_t>(st.st_size < 0 ? 0 : st.st_size),
        static_cast<std::uint32_t>(st.st_mode & 07777), static_cast<std::uint32_t>(st.st_uid),
    };
}

std::optional<std::string> to_c_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(path);
}

std::expected<std::string, int> canonical_path(std::string_view path) {
    auto c_path = to_c_path(path);
    if (!c_path) return std::unexpected(EINVAL);
    char* resolved = ::realpath(c_path->c_str(), nullptr);
    if (resolved == nullptr) return std::unexpected(errno);
    std::string canonical(resolved);
    std::free(resolved);
    return canonical;
}

std::string join_rooted_path(std::string_view base, std::string_view relative) {
    std::string joined(base);
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += relative;
    return joined;
}

Result<UniqueFd> open_root_by_components(std::string_view path) {
    if (path.empty() || path.front() != '/') return fail("project_root_path_not_absolute");
    UniqueFd current(::open("/", kRootWalkDirFlags));
    if (!current) return fail(rooted_os_error("project_root_open_failed", errno));
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t slash = path.find('/', at);
        std::string_view component = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        at = slash == std::string_view::npos ? path.size() : slash + 1;
        if (component.empty() || component == ".") continue;
        if (component == ".." || component.find('\0') != std::string_view::npos) return fail("project_root_path_invalid");
        std::string name(component);
        UniqueFd next(::openat(current.get(), name.c_str(), kRootWalkDirFlags));
        if (!next) return fail(rooted_os_error("project_root_open_failed", errno));
        current = std::move(next);
    }
    return current;
}

Result<ProjectRootHandle> open_project_root(std::string_view path, std::optional<UnixFileIdentity> expected) {
    auto c_path = to_c_path(path);
    if (!c_path) return fail(rooted_os_error("project_root_metadata_failed", EINVAL));
    struct stat seen {};
    if (::lstat(c_path->c_str(), &seen) != 0) return fail(rooted_os_error("project_root_metadata_failed", errno));
    if (!S_ISDIR(seen.st_mode)) return fail("project_root_identity_type_changed");

    auto canonical = canonical_path(*c_path);
    if (!canonical) return fail(rooted_os_error("project_root_unavailable", canonical.error()));

    UniqueFd fd = TRY(open_root_by_components(*canonical));
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) return fail(rooted_os_error("project_root_identity_read_failed", errno));
    if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
        return fail("project_root_identity_changed_during_open");
    }
    auto device = static_cast<std::uint64_t>(opened.st_dev);
    auto inode = static_cast<std::uint64_t>(opened.st_ino);
    if (expected && (expected->device != device || expected->inode != inode)) {
        return fail("project_root_identity_changed");
    }
    return ProjectRootHandle{unix_identity(device, inode), std::move(*canonical), device, inode, std::move(fd)};
}

Result<ProjectRootHandle> open_project_root_checked(std::string_view path, const FilesystemIdentity& recorded) {
    const auto* ux = std::get_if<UnixFileIdentity>(&recorded);
    if (ux == nullptr) return fail("project_root_identity_platform_mismatch");
    return open_project_root(path, *ux);
}

Status check_project_root_binding(const ProjectRootHandle& handle) {
    struct stat held {};
    if (::fstat(handle.fd.get(), &held) != 0) return fail(root_binding_held_read_failed(errno));
    if (held.st_dev != handle.device || held.st_ino != handle.inode) return fail("project_root_binding_held_changed");
    auto fresh = open_root_by_components(handle.path);
    if (!fresh) return fail("project_root_binding_path_unavailable");
    struct stat now {};
    if (::fstat(fresh->get(), &now) != 0) return fail(rooted_os_error("project_root_binding_path_read_failed", errno));
    if (now.st_dev != held.st_dev || now.st_ino != held.st_ino) return fail("project_root_binding_path_changed");
    return {};
}

Result<RootedEntryIdentity> read_rooted_directory_identity(const ProjectRootHandle& handle) {
    struct stat st {};
    if (::fstat(handle.fd.get(), &st) != 0) {
        return fail(rooted_os_error("project_rooted_directory_identity_failed", errno));
    }
    if (!S_ISDIR(st.st_mode) || st.st_dev != handle.device || st.st_uid != ::geteuid() || st.st_nlink == 0) {
        return fail("project_rooted_directory_identity_invalid");
    }
    return entry_identity_from_stat(st);
}

}  // namespace zembrook
