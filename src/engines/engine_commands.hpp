#pragma once
// The bodies of the engine commands (listing, locating, forgetting engines;
// a project's engine), each run as a blocking job with a connection of its
// own. Registered in the area's commands file.

#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "codec/godot_engine_entry.hpp"
#include "codec/json.hpp"
#include "ipc/app_state.hpp"

namespace zembrook::engines {

Result<std::vector<codec::GodotEngineEntry>> godot_engines(AppState& state);
Result<codec::GodotEngineEntry> locate_godot_engine(AppState& state, std::string path);
Status forget_godot_engine(AppState& state, std::string path);
Result<codec::Json> project_godot_engine(AppState& state, std::string folder_path);
Result<codec::Json> set_project_godot_engine(AppState& state, std::string folder_path,
                                             std::optional<std::string> engine_path);

}  // namespace zembrook::engines
