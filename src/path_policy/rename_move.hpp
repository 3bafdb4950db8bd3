#pragma once
// Putting an entry at a new place below a root without ever overwriting what
// is there, and making one new owner-only folder.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/fs_identity.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook {

// Fails when the destination exists. Missing destination folders are made.
Status rename_rooted_new(const ProjectRootHandle& handle, std::string_view source, std::string_view destination);

// Moves `source` to `holding` + "/" + `source`, making the folders on the way.
Status move_rooted_into_directory(const ProjectRootHandle& handle, std::string_view holding,
                                  std::string_view source);

struct CreatedFolder {
    FilesystemIdentity identity;
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};
// A new folder with mode 0700 that must not exist yet.
Result<CreatedFolder> create_rooted_private_directory(const ProjectRootHandle& handle, std::string_view relative);

}  // namespace zembrook
