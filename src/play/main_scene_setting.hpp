#pragma once
// Making a scene the one a game starts with: "application/run/main_scene"
// in the game's project.godot.
//
// Least form: the line is written into project.godot directly through the
// project file layer (read, that one line replaced with every other byte
// kept, written back atomically only while it is still the file that was
// read), not through the engine's settings writer with its record of the
// project's additions, which are not built yet; so the change is not yet
// listed among the project's additions and cannot be taken back from there.

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "path_policy/root_handle.hpp"
#include "turn_undo/main_scene_command.hpp"

namespace zembrook::play {

// The largest project.godot read.
inline constexpr std::uint64_t kProjectGodotReadLimit = 4 * 1024 * 1024;

// `scene` is a checked "res://" path. Answers the writer's form:
// {"settings": {"application/run/main_scene": scene}, "changed":
// ["application/run/main_scene"], "notes": []}. Errors:
// "project_settings_project_godot_unreadable" (missing, not a regular file,
// over the limit or not UTF-8: nothing written) and the atomic write's.
// Blocking.
Result<codec::Json> set_project_main_scene(const ProjectRootHandle& root, std::string_view scene);

// The scene check and this writer, as the main scene command takes them.
std::shared_ptr<turn_undo::MainScenePlay> new_main_scene_play();

}  // namespace zembrook::play
