#pragma once
// Open files handed to the caller with a guarantee of what they are: a new
// file with an exact mode, or an existing one that is this user's singly
// linked regular file on the root's device, with its identity at opening.

#include <sys/types.h>

#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook {

struct RootedReadStream {
    UniqueFd file;                 // read-only
    RootedEntryIdentity identity;  // the status right after opening; not refreshed
};

// A brand-new file (mode 0600, 0644 or 0755, exactly), open read-write. Its
// parent must exist. The caller writes and syncs it.
Result<UniqueFd> create_rooted_write_stream(const ProjectRootHandle& handle, std::string_view relative, mode_t mode);

Result<RootedReadStream> open_rooted_read_stream(const ProjectRootHandle& handle, std::string_view relative);

// None when the file or a folder on the way does not exist.
Result<std::optional<RootedReadStream>> open_rooted_read_stream_optional(const ProjectRootHandle& handle,
                                                                         std::string_view relative);

// Read-only, non-blocking open of a name below a parent: a named pipe opens
// at once, to be refused by kind. The flag is cleared again on a regular file.
int open_rooted_name_for_reading(int dir_fd, const char* name);

}  // namespace zembrook
