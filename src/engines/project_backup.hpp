#pragma once
// Before a project moves to the program's engine version in place: whether a
// git repository backs it (and whether its working tree is clean), and the
// move itself, which rewrites the engine series in project.godot's
// `config/features` line to "4.7".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "codec/record.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::engines {

// The engine series the program works with.
inline constexpr std::string_view kEngineSeries = "4.7";
// The largest project.godot the rewrite reads.
inline constexpr std::uint64_t kProjectGodotMaxBytes = 4 * 1024 * 1024;
// How long git may take to tell whether the tree is clean.
inline constexpr std::uint32_t kGitStatusSeconds = 30;

struct ProjectEngineBackup {
    bool git_clean_tree = false;
    bool git_repository = false;
};
ZEMBROOK_RECORD(ProjectEngineBackup, required<&R::git_clean_tree>("gitCleanTree"),
                required<&R::git_repository>("gitRepository"));
ZEMBROOK_RECORD_IN_SOURCE(ProjectEngineBackup);

// Whether an entry named ".git" (folder, file or link) sits in the folder or
// in one of its parents up to the root.
bool inside_git_repository(std::string_view folder);

// True only when git runs and "status --porcelain" prints nothing but white
// space; false outside a repository without running git.
bool git_tree_is_clean(std::string_view folder);

Result<ProjectEngineBackup> project_engine_backup_body(std::string_view folder_path);

// A project.godot text as lines, without their "\n" or "\r\n" ends.
std::vector<std::string> split_project_godot_lines(std::string_view text);

// The text with every version-looking item of its feature line replaced by
// `version` (in double quotes); none when nothing changed.
std::optional<std::string> replace_features_engine_version(std::string_view text, std::string_view version);

// True when project.godot changed.
Result<bool> upgrade_project_engine_body(std::string_view folder_path);

// The same below a bound root: project.godot's feature line names the
// program's engine series. Errors: "project_engine_project_godot_unreadable:",
// "project_engine_project_godot_not_utf8", "project_engine_project_godot_write_failed:".
Result<bool> pin_project_engine_version(const ProjectRootHandle& root);

}  // namespace zembrook::engines
