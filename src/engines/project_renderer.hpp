#pragma once
// The game's renderer as Godot keeps it: "renderer/rendering_method" in the
// [rendering] section of project.godot, and its mobile override
// "renderer/rendering_method.mobile", both holding the same name.
//
// Least form: both keys are written into project.godot directly through the
// project file layer (read, rewritten line by line, replaced atomically only
// while it is still the file that was read), as the game's name is written.
// The change is not recorded among the program's additions to the game and
// the renderer tag of "config/features" is left as it is; both come when
// these writes move onto the project settings writer.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zembrook::engines {

// The renderer name trimmed of white space, when it is one of Godot's three
// rendering methods (exact case); otherwise "project_renderer_unknown: <the
// trimmed text> is not one of Godot's renderers (forward_plus, mobile,
// gl_compatibility).".
Result<std::string> check_project_renderer(std::string_view renderer);

// `text` with both renderer keys set to `renderer`, in Godot's quoted form;
// the section and the keys are added when missing; line endings kept.
std::string set_project_rendering_method(std::string_view text, std::string_view renderer);

// Checks the name, resolves and binds the folder and writes both keys;
// answers the name written. The folder's errors
// ("selected_folder_unavailable:…", "selected_folder_metadata_failed:…",
// "selected_folder_is_not_directory") and the file layer's pass through.
Result<std::string> apply_project_renderer(std::string_view folder_path, std::string_view renderer);

}  // namespace zembrook::engines
