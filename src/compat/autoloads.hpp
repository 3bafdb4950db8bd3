#pragma once
// Which of a project's autoloads Godot will load: the creator's own, the
// runtime autoloads Zembrook rewrites before each launch, those reached
// through links out of the folder, and those Godot would skip and why.
// The check only reads.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compat/findings.hpp"
#include "path_policy/godot_config.hpp"
#include "path_policy/project_entry.hpp"

namespace zembrook::compat {

struct AppRuntimeAutoload {
    std::string_view name;
    std::string_view target;  // project-relative
};
// ZembrookRooms has two rows: the add-on's script and the staged scene.
inline constexpr std::array<AppRuntimeAutoload, 10> kAppRuntimeAutoloads = {{
    {"StageGround", "stage_generated/zembrook_ground.gd"},
    {"StageDirectorCodeApply", "stage_generated/zembrook_director_code_apply.tscn"},
    {"StagePlayView", "stage_generated/zembrook_play_view.tscn"},
    {"StagePlayShell", "stage_generated/zembrook_play_shell.gd"},
    {"StagePlayAgent", "stage_generated/zembrook_play_agent.gd"},
    {"ZembrookRooms", "addons/zembrook_rooms/zembrook_rooms.gd"},
    {"ZembrookRooms", "stage_generated/zembrook_builder/zembrook_rooms.tscn"},
    {"ZembrookThumbnail", "addons/zembrook_rooms/zembrook_thumbnail.gd"},
    {"StagePreviewSurface", "stage_generated/zembrook_preview_surface.tscn"},
    {"StageCapabilities", "stage_generated/stage_capability_host.tscn"},
}};

// What the check asks about the project folder. `resolve_uid` gives the
// "res://" path a "uid://" text names, or none.
struct AutoloadServices {
    std::function<std::optional<std::string>(std::string_view uid)> resolve_uid;
    std::function<ProjectEntryLocation(std::string_view relative)> locate_entry;
};

// The folders a ".gdignore" file hides from Godot, each with its trailing
// "/" ("assets/raw/.gdignore" gives "assets/raw/"). Only a last component
// that is exactly ".gdignore" counts; one at the root gives none.
std::vector<std::string> gdignored_prefixes(const ProjectFileIndex& index);

// "owner=… root=… parent=… sibling=…": class words that name no file.
std::string autoload_row_text(std::string_view name, std::string_view target, const ProjectFileIndex& index);

// Appends the autoload findings (category "autoload").
void check_autoloads(const GodotConfig& config, const ProjectFileIndex& index, const AutoloadServices& services,
                     Findings& findings);

}  // namespace zembrook::compat
