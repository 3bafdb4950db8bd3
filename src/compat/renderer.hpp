#pragma once
// The renderer a Godot 4 project runs on: findings for its declared
// rendering method and for a config/features renderer tag that contradicts
// it, and the rewrite that makes the tag agree.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "compat/findings.hpp"
#include "path_policy/godot_config.hpp"

namespace zembrook::compat {

// How the stretch section of a fresh project.godot is written; only
// `canvas_items` adds a [display] section.
enum class NewProjectStretch : std::uint8_t { canvas_items, engine_default, viewport };

// The project.godot text of a fresh project ("stage_unbuilt_project_name_invalid"
// for an empty name, a control character or text that is not UTF-8).
Result<std::string> new_project_settings_text(std::string_view name, NewProjectStretch stretch,
                                              std::string_view series);

// The method the engine runs when project.godot names none, read from the
// text a fresh project gets: forward_plus.
std::optional<std::string> engine_default_renderer();

// Appends one finding for [rendering] renderer/rendering_method.
void check_renderer(const GodotConfig& config, Findings& findings);

CompatibilityFinding undeclared_renderer_finding(std::string_view suffix);

// For a project Zembrook wrote: its world is built against Forward+.
void check_app_authored_renderer(const GodotConfig& config, Findings& findings);

// The declared method, else the engine default, is exactly forward_plus.
bool runs_forward_plus(const GodotConfig& config);

// Appends a finding when the config/features renderer tag names another
// renderer than the one that runs.
void check_renderer_feature_tag(const GodotConfig& config, Findings& findings);

// project.godot's text with the config/features renderer tag made to agree
// with the method; none when nothing changes.
std::optional<std::string> align_renderer_feature_tag(std::string_view project_godot);

}  // namespace zembrook::compat
