#pragma once
// Folders made fresh and never adopted, folders accepted only when private
// to this user, and restricting a socket a local host just bound.

#include <sys/types.h>

#include <string_view>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook {

// Makes exactly one new folder (mode 0700 or 0755, forced past the umask),
// proves the entry it opens is the one it made, and binds it as a root.
Result<ProjectRootHandle> create_rooted_directory_exclusive(const ProjectRootHandle& handle,
                                                            std::string_view relative, mode_t mode);

// Binds an existing folder only when it is this user's and exactly 0700.
Result<ProjectRootHandle> ensure_rooted_private_directory(const ProjectRootHandle& handle,
                                                          std::string_view relative);

// Restricts this user's single-link socket below the root to mode 0600.
Result<RootedEntryIdentity> secure_rooted_socket(const ProjectRootHandle& handle, std::string_view relative);

}  // namespace zembrook
