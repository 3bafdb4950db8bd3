#pragma once
// Paths below a bound root: split and checked before anything is opened,
// then walked one component at a time from the root's descriptor without
// ever following a symbolic link; and the folder syncs every creating,
// writing, renaming or moving operation ends with.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook {

using RootedComponents = std::vector<std::string>;

// Normal components only: "a//b/" and "a/./b" give a, b; a leading "/",
// a leading ".", or any ".." is refused. The empty path gives no components.
Result<RootedComponents> split_rooted_relative_path(std::string_view relative);

// A component as a name for the *at calls; refuses a NUL byte.
Result<std::string> validate_rooted_path_component(std::string_view component);

// Opens the folder the components name below the root; `create` makes
// missing folders with mode 0700. Returns a descriptor owned by the caller.
Result<UniqueFd> open_rooted_directory(const ProjectRootHandle& handle, const RootedComponents& components,
                                       bool create);
// The same over the first `count` components.
Result<UniqueFd> open_rooted_directory_prefix(const ProjectRootHandle& handle, const RootedComponents& components,
                                              std::size_t count, bool create);

// Nothing (not an error) when a folder on the way is missing.
Result<std::optional<UniqueFd>> open_rooted_directory_optional(int root_fd, const RootedComponents& components);

Status create_rooted_directories(const ProjectRootHandle& handle, std::string_view relative);

// Binds a folder below the root as a root of its own, on the root's device.
Result<ProjectRootHandle> read_rooted_child_identity(const ProjectRootHandle& handle, std::string_view relative,
                                                     const std::optional<FilesystemIdentity>& expected = std::nullopt);

Status sync_rooted_directory(const ProjectRootHandle& handle);

// fsync of a folder retried for up to one second (waits 20 ms doubling to
// 250 ms). The error is the last errno.
[[nodiscard]] std::expected<void, int> fsync_with_retry(int fd);

// The parent walk every operation on one named entry runs: split the path,
// refuse an empty one, open the parent folder, validate the last component.
struct RootedParent {
    UniqueFd dir;
    std::string name;  // NUL-free last component
    RootedComponents components;
};
Result<RootedParent> open_rooted_parent(const ProjectRootHandle& handle, std::string_view relative, bool create);

}  // namespace zembrook
