#pragma once
// Binding an absolute folder path a caller holds as authority (a recorded
// project folder, an export's output or staging folder), only when the path
// already is the folder's own canonical path.

#include <string_view>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook {

// The handle keeps the path exactly as given.
Result<ProjectRootHandle> read_project_authority_metadata(std::string_view absolute_path);

}  // namespace zembrook
