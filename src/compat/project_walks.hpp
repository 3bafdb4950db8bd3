#pragma once
// Walks of the ordinary file system around a project: the Godot projects a
// few folders below a picked folder, and the files Godot reaches through
// links inside a project, which the rooted file access never follows.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "compat/findings.hpp"
#include "path_policy/bounded_scan.hpp"
#include "path_policy/stop_check.hpp"

namespace zembrook::compat {

// Folders under `folder`, at most `max_depth` levels down, that directly
// hold a project.godot (a regular file, links followed), breadth first and
// by name within a level. Found projects, hidden folders, node_modules and
// links to folders are not entered. Unreadable folders are passed over; the
// stop check runs once per folder and its failure is the result. At most
// kLargeTreeEntries entries are listed in all; past that no folder is
// listed, so a huge tree costs no more than that.
Result<std::vector<std::string>> find_godot_projects_under(std::string_view folder, std::uint32_t max_depth,
                                                           const StopCheck& stop = {});

// The search depth the compatibility report uses.
inline constexpr std::uint32_t kProjectsWithinDepth = 3;

// One component names a hidden folder: it begins with "." and is not our
// own ".zembrook".
bool is_hidden_folder_name(std::string_view component);

// Most files the linked-file index lists.
inline constexpr std::size_t kLinkedFileIndexCap = 50'000;

// The files below the given project-relative links (followed through the
// ordinary file system), keyed by the path Godot sees, with the absolute
// path to read each from. Hidden folders, other projects and links back up
// the walk are left out; unreadable entries too. The walk ends once the
// index holds the cap, after kLargeTreeEntries items or below
// kLargeTreeDepth folders under a link, or when the stop check fails
// (with what it has so far).
LinkedFileIndex index_linked_project_files(std::string_view project_folder, const std::vector<std::string>& links,
                                           const StopCheck& stop = {});

// The rooted walk every check of a folder uses: the layer's large-tree
// limits, links passed over (listed apart, never followed), special files
// failing the walk, the stop check between entries. `skip_folder` (a
// relative path) leaves a folder out and unentered.
Result<RootedScanResult> walk_project_tree(const ProjectRootHandle& root, const StopCheck& stop,
                                           std::function<bool(std::string_view)> skip_folder = {});

}  // namespace zembrook::compat
