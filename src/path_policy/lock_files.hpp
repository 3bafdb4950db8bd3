#pragma once
// Lock files (cross-process guards and files private to this user) and the
// plain reads that take no size limit.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook {

// Opens (or, with `create`, exclusively creates) a private lock file: a
// regular file of this user with rwx bits exactly 0600. Read-write.
Result<UniqueFd> open_rooted_lock_file(const ProjectRootHandle& handle, std::string_view relative, bool create);

// Opens an existing name read-only, whatever it is but a symbolic link. The
// open never waits: a named pipe opens at once and reads without blocking.
Result<UniqueFd> open_rooted_file_for_reading(const ProjectRootHandle& handle, std::string_view relative);

// The whole file. A device, pipe or socket is refused
// ("project_rooted_read_special_file_rejected") rather than read without end.
Result<std::string> read_rooted_file_to_end(const ProjectRootHandle& handle, std::string_view relative);

// Shared by the rooted reads: device, pipe or socket.
bool is_special_file(mode_t mode);
inline constexpr std::string_view kReadSpecialFileRejected = "project_rooted_read_special_file_rejected";

}  // namespace zembrook
