#pragma once
// A bound project root: a held descriptor of a folder with its canonical path
// and its proved identity. Every rooted operation starts from one and names
// files only by paths relative to it; none resolves an absolute path again.

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/fs_identity.hpp"
#include "path_policy/owned_fd.hpp"

namespace zembrook {

// The facts of an opened entry.
struct RootedEntryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t link_count = 0;
    std::uint64_t size = 0;
    std::uint32_t permission_bits = 0;  // mode & 07777
    std::uint32_t owner_uid = 0;
};

RootedEntryIdentity entry_identity_from_stat(const struct stat& st);

// Moved, not copied; destroying it closes the folder. A folder below a root,
// bound by read_rooted_child_identity or create_rooted_directory_exclusive,
// is a root in its own right.
struct ProjectRootHandle {
    FilesystemIdentity identity;
    std::string path;  // canonical for a bound root; root path + relative path for a child
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    UniqueFd fd;
};

// Binds a folder. `expected`, when given, must be the folder's identity.
Result<ProjectRootHandle> open_project_root(std::string_view path,
                                            std::optional<UnixFileIdentity> expected = std::nullopt);

// Binds a folder against an identity recorded earlier (a chat's, a journal's).
Result<ProjectRootHandle> open_project_root_checked(std::string_view path, const FilesystemIdentity& recorded);

// Opens an absolute folder path from "/" one component at a time, never
// following a symbolic link.
Result<UniqueFd> open_root_by_components(std::string_view path);

// Proves that a handle held for a while still names the folder at its path.
Status check_project_root_binding(const ProjectRootHandle& handle);

// The held folder's own facts: a folder of this user on the handle's device
// that has not been removed.
Result<RootedEntryIdentity> read_rooted_directory_identity(const ProjectRootHandle& handle);

// A path as the system calls take it; nullopt when it holds a NUL byte.
std::optional<std::string> to_c_path(std::string_view path);

// The canonical absolute form (links, "." and ".." resolved), or the errno
// (EINVAL for a NUL byte).
[[nodiscard]] std::expected<std::string, int> canonical_path(std::string_view path);

// `base` joined with a relative path, as handles and identities report it.
std::string join_rooted_path(std::string_view base, std::string_view relative);

}  // namespace zembrook
