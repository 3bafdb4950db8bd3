#pragma once
// The game's name as Godot keeps it: "config/name" in the [application]
// section of project.godot.
//
// Least form: the name is written into project.godot directly through the
// project file layer (read, rewritten line by line, replaced atomically
// only while it is still the file that was read), not through the engine's
// project settings applier, which is not built yet.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zembrook::engines {

// `text` with [application] config/name set to `name`, in Godot's quoted
// form; the section and the key are added when missing; line endings kept.
std::string set_project_config_name(std::string_view text, std::string_view name);

// Trims the name ("project_name_empty" when nothing is left), checks the
// folder, binds it and writes the name; answers the name written. An error
// for a folder that is gone begins "project_folder_missing:".
Result<std::string> rename_project_config_name_body(std::string_view folder_path, std::string_view name);

}  // namespace zembrook::engines
