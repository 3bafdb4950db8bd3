#pragma once
// The game's name as Godot keeps it: the setting "application/config/name",
// written by the game's own engine through the project settings applier
// (`apply_project_settings`), so project.godot keeps the engine's own form.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "process/godot_jobs.hpp"

namespace zembrook::engines {

// Trims the name ("project_name_empty" when nothing is left, nothing
// touched), checks the folder, binds it and applies {"settings":
// {"application/config/name": <name>}} with the engine the project chose,
// else the pinned one below `resources_folder`. Answers the applier's JSON
// answer ("settings", "changed", "notes") or its error; an error for a
// folder that is gone begins "project_folder_missing:". Blocking.
Result<codec::Json> rename_project_config_name_body(const std::filesystem::path& resources_folder,
                                                    std::string_view folder_path, std::string_view name,
                                                    process::CancelQuery cancelled = {});

}  // namespace zembrook::engines
