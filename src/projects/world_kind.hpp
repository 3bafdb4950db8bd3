#pragma once
// Whether a game is 2D or 3D, kept as `worldKind` in its project record
// ".zembrook-project.json" (schema "zembrook.localProject.v1"), and the two
// commands that record it: for a chat's game when its brief is answered,
// and for a folder given by path.
//
// Least forms where other areas are not built yet: the stage host's own
// reading of a game's kind gives nothing, so the brief's kind is written;
// the editor settings writer is not built, so the 2D stretch setting is
// reported as not written ("brief_world_kind_stretch_not_written:"); no
// external stage runs, so there is nothing to tell.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::projects {

inline constexpr std::uint64_t kProjectRecordLimit = 1024 * 1024;

// "2d", "3d" or nothing: the project record's kind, else the unbuilt
// project record's.
std::optional<std::string> read_project_world_kind(const ProjectRootHandle& root);

// ".zembrook/stage-capabilities/manifest.json" holds a non-empty "bindings" array.
bool has_stage_capability_bindings(const ProjectRootHandle& root);

// "window/stretch/mode" appears in project.godot (true when it cannot be read).
bool has_window_stretch_mode(const ProjectRootHandle& root);

Status write_project_world_kind(const ProjectRootHandle& root, bool three_d);

// The commands' bodies: the kind now in force, or the error text.
Result<std::string> record_brief_world_kind(const std::filesystem::path& db_path, const std::string& chat_id,
                                            const std::string& world_kind);
Result<std::string> record_project_world_kind(const std::string& folder_path, const std::string& world_kind);

}  // namespace zembrook::projects
