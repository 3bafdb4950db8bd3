#include "path_policy/rooted_path.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "path_policy/file_io.hpp"
#include "path_policy/io_hooks.hpp"
#include "path_policy/rooted_errors.hpp"

namespace zembrook {
namespace {

constexpr int kRootedDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

Result<RootedComponents> split_rooted_relative_path(std::string_view relative) {
    RootedComponents components;
    if (!relative.empty() && relative.front() == '/') return fail("project_path_lexical_component_invalid");
    std::size_t at = 0;
    bool first = true;
    while (at < relative.size()) {
        std::size_t slash = relative.find('/', at);
        std::string_view part =
            relative.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        at = slash == std::string_view::npos ? relative.size() : slash + 1;
        if (part.empty()) continue;
        // Only a leading "." is a component of its own; later ones vanish.
        if (part == ".") {
            if (first) return fail("project_path_lexical_component_invalid");
            continue;
        }
        first = false;
        if (part == "..") return fail("project_path_lexical_component_invalid");
        components.emplace_back(part);
    }
    return components;
}

Result<std::string> validate_rooted_path_component(std::string_view component) {
    if (component.find('\0') != std::string_view::npos) return fail("project_path_component_invalid");
    return std::string(component);
}

Result<UniqueFd> open_rooted_directory_prefix(const ProjectRootHandle& handle, const RootedComponents& components,
                                              std::size_t count, bool create) {
    UniqueFd current(::fcntl(handle.fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!current) return fail(root_dup_failed(errno));
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = TRY(validate_rooted_path_component(components[i]));
        UniqueFd next(::openat(current.get(), name.c_str(), kRootedDirFlags));
        if (!next && errno == ENOENT && create) {
            if (::mkdirat(current.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
                return fail(rooted_os_error("project_rooted_mkdir_failed", errno));
            }
            next = UniqueFd(::openat(current.get(), name.c_str(), kRootedDirFlags));
        }
        if (!next) return fail(rooted_os_error("project_rooted_directory_open_failed", errno));
        current = std::move(next);
    }
    return current;
}

Result<UniqueFd> open_rooted_directory(const ProjectRootHandle& handle, const RootedComponents& components,
                                       bool create) {
    return open_rooted_directory_prefix(handle, components, components.size(), create);
}

Result<std::optional<UniqueFd>> open_rooted_directory_optional(int root_fd, const RootedComponents& components) {
    UniqueFd current(::fcntl(root_fd, F_DUPFD_CLOEXEC, 0));
    if (!current) return fail(root_dup_failed(errno));
    for (const auto& component : components) {
        std::string name = TRY(validate_rooted_path_component(component));
        UniqueFd next(::openat(current.get(), name.c_str(), kRootedDirFlags));
        if (!next) {
            if (errno == ENOENT) return std::optional<UniqueFd>();
            return fail(rooted_os_error("project_rooted_optional_directory_open_failed", errno));
        }
        current = std::move(next);
    }
    return std::optional<UniqueFd>(std::move(current));
}

Status create_rooted_directories(const ProjectRootHandle& handle, std::string_view relative) {
    auto components = TRY(split_rooted_relative_path(relative));
    TRY(open_rooted_directory(handle, components, true));
    return {};
}

Result<ProjectRootHandle> read_rooted_child_identity(const ProjectRootHandle& handle, std::string_view relative,
                                                     const std::optional<FilesystemIdentity>& expected) {
    auto components = TRY(split_rooted_relative_path(relative));
    if (components.empty()) return fail("project_rooted_child_path_empty");
    UniqueFd fd = TRY(open_rooted_directory(handle, components, false));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(rooted_os_error("project_rooted_child_identity_failed", errno));
    if (!S_ISDIR(st.st_mode) || st.st_dev != handle.device) return fail("project_rooted_child_identity_invalid");
    auto device = static_cast<std::uint64_t>(st.st_dev);
    auto inode = static_cast<std::uint64_t>(st.st_ino);
    if (expected && !identity_is(*expected, device, inode)) return fail("project_rooted_child_identity_changed");
    return ProjectRootHandle{unix_identity(device, inode), join_rooted_path(handle.path, relative), device, inode,
                             std::move(fd)};
}

Status sync_rooted_directory(const ProjectRootHandle& handle) {
    if (int err = fsync_once(handle.fd.get()); err != 0) return fail(rooted_os_error("project_rooted_sync_failed", err));
    return {};
}

std::expected<void, int> fsync_with_retry(int fd) {
    using namespace std::chrono;
    constexpr auto kBudget = seconds(1);
    const IoHooks& io = io_hooks();
    const auto start = io.now();
    auto wait = duration_cast<nanoseconds>(milliseconds(20));
    int err = fsync_once(fd);
    // A write-back error is reported once: the kernel has already dropped
    // the pages it could not write and marked them clean, so a second fsync
    // would succeed over lost data. Only other errors are tried again.
    auto lost_data = [](int e) { return e == EIO || e == ENOSPC || e == EDQUOT; };
    while (err != 0 && !lost_data(err)) {
        auto elapsed = io.now() - start;
        if (elapsed >= kBudget) break;
        io.sleep_for(std::min<nanoseconds>(wait, duration_cast<nanoseconds>(kBudget - elapsed)));
        wait = std::min<nanoseconds>(wait * 2, milliseconds(250));
        err = fsync_once(fd);
    }
    if (err != 0) return std::unexpected(err);
    return {};
}

Result<RootedParent> open_rooted_parent(const ProjectRootHandle& handle, std::string_view relative, bool create) {
    auto components = TRY(split_rooted_relative_path(relative));
    if (components.empty()) return fail(std::string(kPathEmpty));
    UniqueFd dir = TRY(open_rooted_directory_prefix(handle, components, components.size() - 1, create));
    std::string name = TRY(validate_rooted_path_component(components.back()));
    return RootedParent{std::move(dir), std::move(name), std::move(components)};
}

}  // namespace zembrook
