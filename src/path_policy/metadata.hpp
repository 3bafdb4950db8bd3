#pragma once
// Questions about one name below a root that read no content. None of them
// follows a symbolic link at the last component.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook {

struct RootedFileIdentity {
    FilesystemIdentity identity;
    std::string path;  // root path joined with the relative path as given
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Which regular file is this? No device, owner or link check.
Result<RootedFileIdentity> read_rooted_file_identity(const ProjectRootHandle& handle, std::string_view relative);

// The size of an existing regular file. No device, owner or link check.
Result<std::uint64_t> read_rooted_file_length(const ProjectRootHandle& handle, std::string_view relative);

// None when missing; the size of this user's singly linked regular file on
// the root's device; an error for anything else.
Result<std::optional<std::uint64_t>> read_rooted_file_length_optional(const ProjectRootHandle& handle,
                                                                      std::string_view relative);

// None when missing; a bound handle when the name is a folder on the root's
// device; an error for anything else.
Result<std::optional<ProjectRootHandle>> stat_rooted_child(const ProjectRootHandle& handle, std::string_view relative);

}  // namespace zembrook
