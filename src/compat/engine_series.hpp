#pragma once
// Whether the engine a project runs on can open its project.godot: the
// format version (config_version) and the engine series the project
// declares, against the engine's version.

#include <cstdint>
#include <string>

#include "compat/findings.hpp"
#include "path_policy/godot_config.hpp"

namespace zembrook::compat {

// The engine a project runs on. Today's callers fill it themselves; the
// engine chosen for a project will be read into it once engines are
// discovered.
struct ProjectEngineVersion {
    std::string series;   // "4.7"
    std::string version;  // "4.7.2", as messages show it
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t revision = 0;
    bool detected = false;  // false: the built-in default below
};

// The engine Zembrook plays games on when no other is chosen.
ProjectEngineVersion default_project_engine_version();

// Appends the format and series findings (category "engine").
void check_engine_series(const GodotConfig& config, Findings& findings, const ProjectEngineVersion& engine);

}  // namespace zembrook::compat
