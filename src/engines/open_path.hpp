#pragma once
// What a path the user dropped or picked to open as a game is: nothing, a
// folder, a Godot project file, a .zip that may hold projects, or another
// file; and the unpacking of such a .zip beside itself.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "path_policy/stop_check.hpp"

namespace zembrook::engines {

// {"kind": "missing" | "folder" | "project-file" | "zip" | "file", ...}, keys
// in byte order; "open_path_not_absolute" for a relative path.
Result<codec::Json> inspect_open_path(std::string_view path);

// The unpack folder's path (invalid UTF-8 replaced), or an error text.
Result<std::string> unpack_project_zip_at(std::string_view zip_path, const StopCheck& check);

}  // namespace zembrook::engines
