#include "compat/unbuilt_staging.hpp"

#include <algorithm>
#include <vector>

#include "base/utf8.hpp"
#include "compat/project_records.hpp"
#include "compat/project_walks.hpp"
#include "path_policy/atomic_write.hpp"
#include "path_policy/removal.hpp"
#include "path_policy/rooted_path.hpp"

namespace zembrook::compat {
namespace {

constexpr std::string_view kScenesFolder = "scenes";
constexpr std::string_view kMainScenePath = "scenes/main.tscn";
constexpr std::string_view kProjectGodotPath = "project.godot";
constexpr std::string_view kAgentsPath = "AGENTS.md";
constexpr std::string_view kDsStore = ".DS_Store";

// The listing's path as the checks compare it.
std::string comparable_path(std::string_view raw) {
    std::string path = utf8_lossy(raw);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

Status write_staged_file(const ProjectRootHandle& root, std::string_view relative, std::string_view bytes) {
    return write_rooted_file_atomic(root, relative, bytes, AtomicWriteMode::Replace);
}

Status write_staged_project(const ProjectRootHandle& root, std::string_view project_name, runtime::WorldKind world) {
    std::string record = TRY(build_new_project_record(world));
    TRY_STATUS(write_staged_file(root, kProjectRecordPath, record));
    TRY_STATUS(create_rooted_directories(root, kScenesFolder));
    std::string settings = TRY(runtime::make_unbuilt_project_godot(project_name, world, kUnbuiltProjectSeries));
    TRY_STATUS(write_staged_file(root, kProjectGodotPath, settings));
    TRY_STATUS(write_staged_file(root, kMainScenePath, main_scene_text(world)));
    TRY_STATUS(write_staged_file(root, kAgentsPath, unbuilt_project_agents_text(project_name)));
    std::string marker = TRY(build_unbuilt_project_marker(project_name, world));
    TRY_STATUS(write_staged_file(root, kUnbuiltMarkerPath, marker));
    TRY_STATUS(sync_rooted_directory(root));
    auto read_back = TRY(read_untouched_project_name(root));
    if (!read_back || *read_back != project_name) return fail("stage_unbuilt_project_verification_failed");
    return {};
}

}  // namespace

std::string unbuilt_project_agents_text(std::string_view project_name) {
    std::string text = "# " + std::string(project_name) + "\n\n";
    text +=
        "This Godot 4 project was made in Zembrook (https://zembrook.com).\n\n"
        "## Run and test it\n\n"
        "Run and test the game with the app's MCP tools, not with a Godot found on the shell's PATH: that one is "
        "not this game's engine, and the app's add-ons fail to load in it. The app serves the tools; how to connect "
        "an agent of your own is described at https://zembrook.com/docs/connect-your-own-agent/.\n\n"
        "- `zembrook_play` runs the game in the app's Game screen, `zembrook_game_input` sends it input events and "
        "`zembrook_game_screenshot` captures its viewport.\n"
        "- `zembrook_run_headless` runs a scene (`{scene, seconds}`) or a script (`{script, seconds}`) headless and "
        "returns its exit code, output and errors.\n"
        "- `zembrook_script_errors` checks every script for parse errors.\n\n"
        "## The plan\n\n"
        "Once the developer has approved a brief, GAME-BRIEF.md holds it: build against it.\n";
    return text;
}

Status stage_unbuilt_project(const ProjectRootHandle& root, std::string_view project_name, runtime::WorldKind world) {
    auto listing = TRY(walk_project_tree(root, {}));
    if (!listing.symlinks.empty()) return fail("stage_unbuilt_project_requires_empty_folder");
    for (const auto& entry : listing.entries) {
        std::string path = comparable_path(entry.path);
        if (path != kProjectRecordPath && path != kDsStore) return fail("stage_unbuilt_project_requires_empty_folder");
    }
    auto staged = write_staged_project(root, project_name, world);
    if (staged) return {};
    if (auto rolled_back = remove_staged_unbuilt_files(root); !rolled_back)
        return fail("stage_unbuilt_project_rollback_failed:" + rolled_back.error());
    return staged;
}

Status remove_staged_unbuilt_files(const ProjectRootHandle& root) {
    for (std::string_view file : {kUnbuiltMarkerPath, kProjectRecordPath, kAgentsPath, kMainScenePath, kProjectGodotPath}) {
        auto removed = remove_rooted_file(root, file);
        // "scenes" may never have been made; its file is then removed already.
        if (!removed && !(file == kMainScenePath && !rooted_entry_exists(root, kScenesFolder))) return removed;
    }
    TRY_STATUS(remove_rooted_directory(root, kScenesFolder));
    return sync_rooted_directory(root);
}

Result<std::string> remove_untouched_unbuilt_project(const ProjectRootHandle& root) {
    auto scaffold = TRY(classify_project_folder_contents(root));
    if (!scaffold) return fail("stage_unbuilt_project_contract_unproven");
    auto listing = TRY(walk_project_tree(root, {}));
    // A link is something the creator put there; the folder is theirs then.
    if (!listing.symlinks.empty()) return fail("stage_unbuilt_project_contract_unproven");
    std::vector<const RootedScanEntry*> folders;
    for (const auto& entry : listing.entries) {
        if (entry.is_directory) {
            folders.push_back(&entry);
            continue;
        }
        if (entry.path == kDsStore) continue;
        TRY_STATUS(remove_rooted_file(root, entry.path));
    }
    auto depth = [](const RootedScanEntry* entry) { return std::ranges::count(entry->path, '/'); };
    std::ranges::stable_sort(folders, [&](const auto* a, const auto* b) { return depth(a) > depth(b); });
    for (const auto* folder : folders) TRY_STATUS(remove_rooted_directory(root, folder->path));
    TRY_STATUS(sync_rooted_directory(root));
    auto left = TRY(walk_project_tree(root, {}));
    bool only_ds_store = left.symlinks.empty() &&
                         std::ranges::all_of(left.entries, [](const auto& entry) { return entry.path == kDsStore; });
    if (!only_ds_store) return fail("stage_unbuilt_project_cleanup_incomplete");
    return std::move(scaffold->projectName);
}

}  // namespace zembrook::compat
