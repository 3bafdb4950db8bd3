#pragma once
// The two records Zembrook leaves at a game's root and the read-only
// questions asked about a project folder: its world kind, whether the app
// made it, whether it is still an untouched unbuilt project, whether
// stage-capability files are present or bound. Every read goes through the
// project file layer below a bound root, each file whole up to the read
// limit; nothing here writes.
//
// Also here, as their least forms, the few readers of neighbouring records
// the inspection needs and whose owners call into this area (so they
// cannot live there yet): the project additions record, whether the app
// owns the project, and the identity of the stage-capability manifest.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "path_policy/root_handle.hpp"
#include "path_policy/stop_check.hpp"
#include "runtime/unbuilt_project.hpp"

namespace zembrook::compat {

using runtime::WorldKind;

inline constexpr std::string_view kProjectRecordPath = ".zembrook-project.json";
inline constexpr std::string_view kProjectRecordSchema = "zembrook.localProject.v1";
inline constexpr std::string_view kUnbuiltMarkerPath = ".zembrook-unbuilt-project.json";
inline constexpr std::string_view kUnbuiltMarkerSchema = "zembrook.localUnbuiltProject.v2";
inline constexpr std::string_view kStageManifestPath = ".zembrook/stage-capabilities/manifest.json";
inline constexpr std::string_view kProjectAdditionsPath = ".zembrook/added.json";
inline constexpr std::string_view kProjectAdditionsSchema = "zembrook.projectAdditions.v1";

// "2d", "3d", or none for unset.
std::optional<std::string_view> world_kind_text(WorldKind kind);
// Exactly "2d" or "3d"; else "world_kind_unrecognised".
Result<WorldKind> parse_world_kind_word(std::string_view word);

// A world kind as the chat commands take it: absent, "", "unset" (after
// trimming) are unset; else "2d" or "3d", or "world_kind_unrecognised".
Result<WorldKind> parse_world_kind_argument(std::optional<std::string_view> text);

// The main scene of a new project: a Node2D, Node3D or plain Node root.
std::string main_scene_text(WorldKind kind);

// The records in their one canonical form: two-space indent, sorted keys,
// a final newline. "stage_project_record_serialize_failed",
// "stage_unbuilt_project_name_invalid",
// "stage_unbuilt_project_marker_serialize_failed".
Result<std::string> serialize_stage_project_record(const codec::Json& record);
Result<std::string> build_new_project_record(WorldKind kind);
Result<std::string> build_unbuilt_project_marker(std::string_view project_name, WorldKind kind);

// What a valid unbuilt marker carries.
struct UnbuiltScaffold {
    std::string projectName;
    WorldKind worldKind = WorldKind::unset;
    bool operator==(const UnbuiltScaffold&) const = default;
};

// The marker, trusted only in exactly its canonical bytes; none otherwise.
Result<std::optional<UnbuiltScaffold>> read_unbuilt_project_marker(const ProjectRootHandle& root);

// The project record's kind, else the marker's, else unset.
WorldKind read_project_world_kind(const ProjectRootHandle& root);

// The project record is valid and does not say madeElsewhere: true.
bool is_project_made_here(const ProjectRootHandle& root);

// The scaffold when the folder holds only what the staging of an unbuilt
// project left there (plus Godot's cache and the program's own later
// files); none when anything of the creator's is there. Errors: the
// listing's and the reads' texts.
Result<std::optional<UnbuiltScaffold>> classify_project_folder_contents(const ProjectRootHandle& root,
                                                                       const StopCheck& stop = {});
Result<std::optional<std::string>> read_untouched_project_name(const ProjectRootHandle& root,
                                                               const StopCheck& stop = {});

// The manifest's "bindings" is an array with at least one element.
bool has_stage_capability_bindings(const ProjectRootHandle& root);

// A stage-capability file's label (its path after ".zembrook/", or
// "other"), looked for below ".zembrook" and then as the manifest; none.
std::optional<std::string> find_app_data_file(const ProjectRootHandle& root, const StopCheck& stop = {});

// The path a file being written (".partial", the layer's temporaries) will get.
std::string final_path_of_temporary(std::string_view relative);
std::string app_data_file_label(std::string_view relative);

// The manifest's non-blank "projectIdentity"; none on any failure.
std::optional<std::string> read_stage_capabilities_identity(const ProjectRootHandle& root);

// Something sits at the path below the root (a regular file, or an entry
// of another kind); false when it or a folder on the way is missing.
bool rooted_entry_exists(const ProjectRootHandle& root, std::string_view relative);

// Made in the app (the project record), or the unbuilt marker or a
// received play record exists.
bool is_project_owned_by_app(const ProjectRootHandle& root);

// A project additions record with its schema lies below the root.
bool has_project_additions(const ProjectRootHandle& root);

}  // namespace zembrook::compat
