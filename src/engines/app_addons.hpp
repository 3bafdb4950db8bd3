#pragma once
// The record of the add-on folders the program itself put into a game
// (".zembrook/app-addons.json"), so that removing what the program added
// never takes a folder the creator brought. Always read and written through
// the project file layer below a held project root.

#include <set>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::engines {

inline constexpr std::string_view kAppAddonsRecord = ".zembrook/app-addons.json";
inline constexpr std::string_view kAppAddonsSchema = "zembrook.appAddons.v1";
inline constexpr std::uint64_t kAppAddonsMaxBytes = 64 * 1024;

// Exactly the folders the program may put into a game.
bool is_app_addon_folder(std::string_view folder);

// Adds the folder to the record; written only when the bytes change.
// "app_addon_record_root_not_owned:<folder>", "app_addon_record_serialize_failed:...",
// "app_addon_record_dir_failed:...", "app_addon_record_write_failed:...".
Status record_app_addon(const ProjectRootHandle& root, std::string_view folder);

// The recorded folders; empty for a missing or unusable record.
std::set<std::string> read_app_addons_record(const ProjectRootHandle& root);

// Whether the program may treat the folder as its own.
bool is_app_owned_addon(const ProjectRootHandle& root, std::string_view folder);

// Least form of the project additions' question: the project record
// ".zembrook-project.json" says `madeElsewhere`, or ".zembrook-unbuilt-project.json"
// or ".zembrook/received-play.json" exists. False when unreadable.
bool is_project_made_elsewhere(const ProjectRootHandle& root);

}  // namespace zembrook::engines
