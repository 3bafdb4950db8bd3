#pragma once
// Whether the engine a project runs on can open its project.godot: the
// format version (config_version) and the engine series the project
// declares, against the engine's version.

#include <cstdint>
#include <string>

#include "compat/findings.hpp"
#include "engines/engine_rows.hpp"
#include "path_policy/godot_config.hpp"

namespace zembrook::compat {

// The engine a project runs on (its chosen engine's version, or the
// built-in default).
using ProjectEngineVersion = engines::ProjectGodotVersion;

// The engine Zembrook plays games on when no other is chosen.
ProjectEngineVersion default_project_engine_version();

// Appends the format and series findings (category "engine").
void check_engine_series(const GodotConfig& config, Findings& findings, const ProjectEngineVersion& engine);

}  // namespace zembrook::compat
