#pragma once
// A copy of a project made beside it before the project moves to another
// engine version, so the project itself stays untouched: "<name> (<label>)",
// or "<name> (<label>) 2", 3, ... when that exists.
//
// The new top folder is made exclusively (an existing folder is never
// merged into); only folders and regular files are copied (links, pipes,
// sockets and devices are left out, none followed); the generated ".godot"
// folder at the top is left out. The stop check runs before every entry and
// between the pieces of a file, so a cancel takes effect inside a large
// file. A failed or stopped copy removes everything it made.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/stop_check.hpp"

namespace zembrook::engines {

// Deepest folder nesting a copy follows.
inline constexpr int kProjectCopyMaxDepth = 64;

// The new folder's path, or "project_copy_no_parent_folder",
// "project_copy_no_folder_name", "project_copy_folder_failed:<error>",
// "project_copy_read_failed:<error>", "project_copy_file_failed:<error>", or
// the stop check's text.
Result<std::string> copy_project_folder(std::string_view folder, std::string_view label, const StopCheck& stop);

}  // namespace zembrook::engines
