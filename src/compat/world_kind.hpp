#pragma once
// Whether a game is 2D or 3D: the kind recorded for the project, else the
// type of its main scene's root node (following instanced scenes), else a
// count of the 2D and 3D node types over its scenes.
//
// Least form of the stage project record: the world kind is the only part
// of it built so far, and the one the compatibility report reads. It lives
// here because it starts from this area's recorded world kind, and the
// stage host that will own the record calls into this area.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "compat/project_records.hpp"
#include "path_policy/root_handle.hpp"
#include "path_policy/stop_check.hpp"

namespace zembrook::compat {

// The value of ` <name>="` in a scene header line, up to the next quote
// (or the line's end); none without the needle. No unescaping.
std::optional<std::string_view> tscn_attribute_value(std::string_view line, std::string_view name);

// "2d" or "3d" (never unset), or: "project_main_scene_unreadable:<path>:<error>",
// "project_main_scene_has_no_root_node", "project_scenes_unlistable:<error>",
// "project_world_kind_undecided:root=<type>;nodes2d=<n>;nodes3d=<n>", or
// the stop check's text (asked before each counted scene is read). Scenes
// are read whole up to the read limit; a larger one is not read.
Result<WorldKind> decide_project_world_kind(const ProjectRootHandle& root, const StopCheck& stop = {});

}  // namespace zembrook::compat
