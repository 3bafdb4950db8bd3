#pragma once
// Writing a new, unbuilt game into an empty folder and taking it away
// again. Staging proves its own work with the same test the rest of the
// program uses to recognise an untouched unbuilt project
// (classify_project_folder_contents), so what is written and what is
// recognised cannot drift apart. Every file goes through the project file
// layer below the bound root.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"
#include "runtime/unbuilt_project.hpp"

namespace zembrook::compat {

// The engine series a new project's settings are written for.
inline constexpr std::string_view kUnbuiltProjectSeries = "4.7";

// The guidance for agents that open the game's folder.
std::string unbuilt_project_agents_text(std::string_view project_name);

// Writes the project record, "scenes", project.godot, "scenes/main.tscn",
// "AGENTS.md" and the unbuilt marker into a folder that holds nothing but
// a project record and ".DS_Store", then proves the folder reads back as
// the untouched project of that name. A failure after the first write takes
// the staged files away again. Errors:
// "stage_unbuilt_project_requires_empty_folder" (nothing written),
// "stage_unbuilt_project_name_invalid", "stage_unbuilt_project_verification_failed",
// "stage_unbuilt_project_rollback_failed:<rollback error>", the layer's texts.
Status stage_unbuilt_project(const ProjectRootHandle& root, std::string_view project_name,
                             runtime::WorldKind world);

// Removes the staged files (a missing one counts as removed) and "scenes";
// the first failure ends it. A project record that was there before
// staging goes with the rest.
Status remove_staged_unbuilt_files(const ProjectRootHandle& root);

// Removes everything below the root except the root's ".DS_Store", only
// while the folder is still an untouched unbuilt project; answers the
// project's name. Errors: "stage_unbuilt_project_contract_unproven"
// (nothing removed), "stage_unbuilt_project_cleanup_incomplete", the
// layer's texts.
Result<std::string> remove_untouched_unbuilt_project(const ProjectRootHandle& root);

}  // namespace zembrook::compat
