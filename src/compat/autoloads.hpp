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
#include "runtime/unbuilt_project.hpp"

namespace zembrook::compat {

// The runtime autoloads the program mounts (ZembrookRooms has two rows).
using AppRuntimeAutoload = runtime::OwnedAutoload;
inline constexpr const auto& kAppRuntimeAutoloads = runtime::kOwnedAutoloads;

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
