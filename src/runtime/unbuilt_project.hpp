#pragma once
// The project.godot of a new, unbuilt game and the test that an existing
// one is still exactly that, apart from the settings the program itself
// adds later (its autoloads, icon and splash, editor plug-ins, its own
// section). The test compares settings, not bytes.
//
// Least form: of the settings the program owns in a game, only the tables
// the test needs live here today (owned autoloads, the program's and the
// retired editor plug-ins); the text edits that set them come with staging.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"

namespace zembrook::runtime {

// An autoload the program mounts; "ZembrookRooms" has two rows.
struct OwnedAutoload {
    std::string_view name;
    std::string_view target;  // project-relative
};
inline constexpr std::array<OwnedAutoload, 10> kOwnedAutoloads = {{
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

// The program's editor plug-ins, then the retired ones it removes.
inline constexpr std::array<std::string_view, 6> kAppAndRetiredEditorPlugins = {
    "res://addons/zembrook_editor/plugin.cfg",
    "res://addons/zembrook_editor/ship/plugin.cfg",
    "res://addons/zembrook_editor/steam_page/plugin.cfg",
    "res://addons/zembrook_editor/video_studio/plugin.cfg",
    "res://addons/zembrook_editor/playtests/plugin.cfg",
    "res://addons/zembrook_editor/builder/plugin.cfg",
};

enum class WorldKind : std::uint8_t { unset, two_d, three_d };

// Non-empty, and no character below U+0020 nor from U+007F to U+009F.
bool is_plain_project_name(std::string_view name);

// The text as a JSON string literal: quotes, `"` and `\` escaped.
std::string quote_godot_setting(std::string_view text);

// A fresh unbuilt project's project.godot for the engine series ("4.7").
// "stage_unbuilt_project_name_invalid" for a name that is not plain.
Result<std::string> make_unbuilt_project_godot(std::string_view name, WorldKind world, std::string_view series);

// (section, key) -> raw value. The section is "" before the first header.
using ProjectGodotSettings = std::map<std::pair<std::string, std::string>, std::string>;

// None unless every line is blank, a comment, a header or key=value with a
// non-empty key, and no (section, key) repeats.
std::optional<ProjectGodotSettings> parse_project_godot_settings(std::string_view text);

// Drops the entries the program sets later, when they hold its values; the
// two renderer keys go together when both name the same one of Godot's
// renderers (the page's renderer choice writes both).
ProjectGodotSettings strip_app_project_settings(ProjectGodotSettings settings, std::string_view assembly_name);

// Whether the bytes are, apart from the program's own later settings, the
// project.godot made for this name and world (series 4.6 or 4.7). False for
// text that is not UTF-8 or not in the simple form; errors:
// "stage_unbuilt_project_name_invalid", "stage_unbuilt_project_godot_unreadable".
Result<bool> is_untouched_unbuilt_project_godot(std::string_view bytes, std::string_view name, WorldKind world);

}  // namespace zembrook::runtime
