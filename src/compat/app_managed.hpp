#pragma once
// The folders inside a game that Zembrook itself manages: its generated
// files and the add-ons it installs. A check that looks for the creator's
// own work passes over them.

#include <array>
#include <string_view>

namespace zembrook::compat {

inline constexpr std::array<std::string_view, 8> kAppManagedPaths = {
    ".zembrook/stage-capabilities", "stage_generated",    "addons/boujie_water_shader", "addons/limboai",
    "addons/kickback",              "addons/phantom_camera", "addons/zembrook_rooms",  "addons/zembrook_editor",
};

// The path equals a managed folder, lies below one, or is a folder above
// one ("addons" and ".zembrook" count).
bool is_app_managed_path(std::string_view relative);

}  // namespace zembrook::compat
