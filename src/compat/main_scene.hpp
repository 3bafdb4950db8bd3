#pragma once
// The scene Play (F5) runs: project.godot's [application] run/main_scene,
// whether it can be read inside the project folder, and the finding that
// says so.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"
#include "compat/findings.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::compat {

// Gives the "res://" path a "uid://" text names, or none. Absent: every
// uid is unresolved.
using UidResolver = std::function<std::optional<std::string>(std::string_view uid)>;

// The main scene's project-relative path, when project.godot names a
// "res://" scene that opens below the root without following links; else
// "native_play_no_project_godot", "native_play_no_main_scene",
// "native_play_main_scene_uid_invalid:<value>",
// "native_play_main_scene_uid_unresolved:<value>",
// "native_play_main_scene_not_res:<value>" or
// "native_play_main_scene_missing:<path>".
Result<std::string> read_project_main_scene(const ProjectRootHandle& root, const UidResolver& resolve_uid = {});

enum class MainSceneReach : std::uint8_t { direct, linked_inside, outside };

struct ResolvedMainScene {
    std::string path;  // project-relative
    MainSceneReach reach = MainSceneReach::direct;
    std::string outside_path;  // for `outside`
};

// A resolved scene, or the reader's error text.
using MainSceneResolution = std::variant<ResolvedMainScene, std::string>;

// `folder` is the path the root was bound from; a scene the rooted read
// misses is looked for again through links from there.
MainSceneResolution resolve_main_scene(const ProjectRootHandle& root, std::string_view folder,
                                       const UidResolver& resolve_uid = {});

// The one finding (category "run") a resolution gives.
CompatibilityFinding main_scene_finding(const MainSceneResolution& resolution);

// Resolves the main scene and appends its finding.
void check_main_scene(const ProjectRootHandle& root, std::string_view folder, Findings& findings,
                      const UidResolver& resolve_uid = {});

}  // namespace zembrook::compat
