#pragma once
// The Godot projects the user opened recently in a Godot editor, from the
// editor's own "projects.cfg", and the per-project facts shown beside them.
// Unlike the rest of the layer these read plain paths and follow links;
// every failure becomes an absent result.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.hpp"

namespace zembrook {

struct GodotRecentProject {
    std::string folderPath;  // as the list names it, trailing separators kept
    std::optional<std::string> name;
    bool favorite = false;
    std::optional<std::uint64_t> lastEditedMs;
    bool operator==(const GodotRecentProject&) const = default;
};
ZEMBROOK_RECORD(GodotRecentProject, required<&R::folderPath>("folderPath"), optional_null<&R::name>("name"),
                required<&R::favorite>("favorite"), optional_null<&R::lastEditedMs>("lastEditedMs"));
ZEMBROOK_RECORD_IN_SOURCE(GodotRecentProject);

inline constexpr std::size_t kRecentProjectsLimit = 200;
// The files are the user's but the folders they name need not be: each read
// is bounded and takes only a regular file, so a pipe or device planted in a
// project cannot hang or exhaust the program.
inline constexpr std::uint64_t kProjectsCfgLimit = 8 * 1024 * 1024;
inline constexpr std::uint64_t kProjectGodotLimit = 1024 * 1024;

// $XDG_DATA_HOME (else $HOME/.local/share) + "/godot/projects.cfg".
std::optional<std::string> user_godot_projects_cfg_path();

// "editor_data/projects.cfg" beside a self-contained editor ("._sc_" or
// "_sc_" next to it, or next to its application bundle).
std::optional<std::string> self_contained_projects_cfg_path(std::string_view engine_executable);

// The list files to read, in order: the user's, then the one beside each
// self-contained editor among `engine_executables`, each once (paths
// compared component by component).
std::vector<std::string> godot_recent_project_candidates(const std::vector<std::string>& engine_executables);

// At most 200 records, favourites first, then newer edits first.
std::vector<GodotRecentProject> read_godot_recent_projects(const std::vector<std::string>& candidates);

// The newer of "project.godot" and ".fscache" in the folder.
std::optional<std::uint64_t> project_last_edited_ms(std::string_view folder);

// "config/name" of "[application]" in the folder's "project.godot".
std::optional<std::string> read_project_display_name(std::string_view folder);

// The whole of a regular file reached by a plain path (links followed), at
// most `limit` bytes; none otherwise.
std::optional<std::string> read_plain_regular_file(const std::string& path, std::uint64_t limit);

}  // namespace zembrook
