#pragma once
// Removing one entry below a root. An entry that is already gone counts as
// removed; a missing parent folder does not.

#include <cstdint>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/fs_identity.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook {

// Any non-folder entry (a symbolic link itself, never its target).
Status remove_rooted_file(const ProjectRootHandle& handle, std::string_view relative);
// An empty folder.
Status remove_rooted_directory(const ProjectRootHandle& handle, std::string_view relative);

// Whether a removal syncs the folder it removed from. One removal syncs it;
// a caller removing many entries of one folder syncs it once, afterwards.
enum class ParentSync { after_removal, by_caller };

// Only while the name is still the regular file the caller identified.
Status remove_rooted_file_checked(const ProjectRootHandle& handle, std::string_view relative,
                                  std::uint64_t expected_device, std::uint64_t expected_inode,
                                  ParentSync sync = ParentSync::after_removal);
// Only while the name is still the folder the caller identified.
Status remove_rooted_directory_checked(const ProjectRootHandle& handle, std::string_view relative,
                                       const FilesystemIdentity& expected,
                                       ParentSync sync = ParentSync::after_removal);

}  // namespace zembrook
