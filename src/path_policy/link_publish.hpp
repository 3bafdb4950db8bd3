#pragma once
// A second name for a fully written file, and making a file and its name
// durable.

#include <string_view>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook {

// Links `source` to the new name `destination` below the same root; never
// replaces anything. Missing destination folders are made.
Status publish_rooted_file_by_link(const ProjectRootHandle& handle, std::string_view source,
                                   std::string_view destination);

// fsync of a regular file and then of its folder.
Status sync_rooted_file(const ProjectRootHandle& handle, std::string_view relative);

}  // namespace zembrook
