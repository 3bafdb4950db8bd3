#include "compat/main_scene.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "path_policy/bounded_read.hpp"
#include "path_policy/godot_config.hpp"
#include "path_policy/lock_files.hpp"
#include "path_policy/project_entry.hpp"

namespace zembrook::compat {
namespace {

constexpr std::string_view kRunCategory = "run";
constexpr std::string_view kMissing = "native_play_main_scene_missing:";

bool is_uid_text(std::string_view rest) {
    if (rest.empty()) return false;
    for (char c : rest) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// A regular file that opens below the root; the open never waits.
bool opens_as_file(const ProjectRootHandle& root, std::string_view relative) {
    auto fd = open_rooted_file_for_reading(root, relative);
    if (!fd) return false;
    struct stat st {};
    return ::fstat(fd->get(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string reason_sentence(std::string_view error) {
    auto rest_after = [&](std::string_view prefix) -> std::optional<std::string_view> {
        if (!error.starts_with(prefix)) return std::nullopt;
        return error.substr(prefix.size());
    };
    if (error == "native_play_no_main_scene") return "No main scene has ever been defined.";
    if (auto rest = rest_after(kMissing)) return fmt::format("Selected scene 'res://{}' does not exist.", *rest);
    if (auto rest = rest_after("native_play_main_scene_not_res:")) {
        return fmt::format("Selected scene '{}' is not in this project.", *rest);
    }
    for (std::string_view prefix : {"native_play_main_scene_uid_unresolved:", "native_play_main_scene_uid_invalid:"}) {
        if (auto rest = rest_after(prefix)) return fmt::format("Selected scene '{}' does not exist.", *rest);
    }
    return fmt::format("The main scene cannot be run ({}).", error);
}

}  // namespace

Result<std::string> read_project_main_scene(const ProjectRootHandle& root, const UidResolver& resolve_uid) {
    auto bytes = read_rooted_file(root, "project.godot", kCompatReadLimit);
    if (!bytes) return fail("native_play_no_project_godot");
    GodotConfig config = parse_godot_config_text(utf8_lossy(*bytes));
    const GodotConfigSection* application = config.section("application");
    auto it = application == nullptr ? GodotConfigSection::const_iterator() : application->find("run/main_scene");
    if (application == nullptr || it == application->end()) return fail("native_play_no_main_scene");
    std::string_view value = trim_whitespace(it->second);
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    if (value.empty()) return fail("native_play_no_main_scene");
    std::string scene(value);
    if (scene.starts_with("uid://")) {
        if (!is_uid_text(std::string_view(scene).substr(6))) return fail("native_play_main_scene_uid_invalid:" + scene);
        auto path = resolve_uid ? resolve_uid(scene) : std::nullopt;
        if (!path) return fail("native_play_main_scene_uid_unresolved:" + scene);
        scene = *path;
    }
    if (!scene.starts_with("res://")) return fail("native_play_main_scene_not_res:" + scene);
    std::string relative = scene.substr(6);
    if (!opens_as_file(root, relative)) return fail(std::string(kMissing) + relative);
    return relative;
}

MainSceneResolution resolve_main_scene(const ProjectRootHandle& root, std::string_view folder,
                                       const UidResolver& resolve_uid) {
    auto scene = read_project_main_scene(root, resolve_uid);
    if (scene) return ResolvedMainScene{std::move(*scene), MainSceneReach::direct, {}};
    if (!scene.error().starts_with(kMissing)) return scene.error();
    std::string relative = scene.error().substr(kMissing.size());
    ProjectEntryLocation where = locate_project_entry(folder, relative);
    switch (where.place) {
        case ProjectEntryPlace::present: return ResolvedMainScene{relative, MainSceneReach::linked_inside, {}};
        case ProjectEntryPlace::outside:
            return ResolvedMainScene{relative, MainSceneReach::outside, std::move(where.outside_path)};
        case ProjectEntryPlace::missing: break;
    }
    return scene.error();
}

CompatibilityFinding main_scene_finding(const MainSceneResolution& resolution) {
    if (const auto* error = std::get_if<std::string>(&resolution)) {
        return advisory_finding(
            "run.main_scene_unset", kRunCategory, "No runnable main scene",
            fmt::format("{} Run Current Scene (F6) and Run Specific Scene run the scene asked for. Play (F5) runs the "
                        "main scene, so it asks for one first; set it with zembrook_set_project_settings "
                        "(application/run/main_scene).",
                        reason_sentence(*error)));
    }
    const auto& scene = std::get<ResolvedMainScene>(resolution);
    switch (scene.reach) {
        case MainSceneReach::direct:
            return supported_finding(
                "run.main_scene", kRunCategory, "Runnable main scene",
                fmt::format("run/main_scene resolves to an existing scene (res://{}).", scene.path));
        case MainSceneReach::linked_inside:
            return supported_finding(
                "run.main_scene", kRunCategory, "Runnable main scene",
                fmt::format("run/main_scene resolves to an existing scene (res://{}) through a junction or symbolic "
                            "link in the project.",
                            scene.path));
        case MainSceneReach::outside:
            return advisory_finding(
                "run.main_scene_outside_project", kRunCategory, "Main scene outside the project",
                fmt::format("run/main_scene (res://{}) is a junction or symbolic link to {}, outside the project's "
                            "folder. Godot follows the link and runs it; a copy of the project's folder alone leaves "
                            "it behind.",
                            scene.path, scene.outside_path));
    }
    return {};
}

void check_main_scene(const ProjectRootHandle& root, std::string_view folder, Findings& findings,
                      const UidResolver& resolve_uid) {
    findings.push_back(main_scene_finding(resolve_main_scene(root, folder, resolve_uid)));
}

}  // namespace zembrook::compat
