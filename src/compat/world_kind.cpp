#include "compat/world_kind.hpp"

#include <algorithm>
#include <set>
#include <vector>

#include "base/utf8.hpp"
#include "compat/findings.hpp"
#include "compat/project_walks.hpp"
#include "path_policy/bounded_read.hpp"
#include "path_policy/godot_uid.hpp"

namespace zembrook::compat {
namespace {

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t newline = text.find('\n', at);
        std::string_view line =
            text.substr(at, newline == std::string_view::npos ? std::string_view::npos : newline - at);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        at = newline == std::string_view::npos ? text.size() : newline + 1;
    }
    return lines;
}

std::string strip_res_prefixes(std::string value) {
    while (value.starts_with("res://")) value.erase(0, 6);
    return value;
}

std::optional<std::string_view> root_node_line(std::string_view scene) {
    for (std::string_view line : split_lines(scene)) {
        if (line.size() >= 6 && line.starts_with("[node ") && line.find(" parent=") == std::string_view::npos) {
            return line;
        }
    }
    return std::nullopt;
}

std::string main_scene_path(const ProjectRootHandle& root) {
    std::string value = "scenes/main.tscn";
    auto bytes = read_rooted_file(root, "project.godot", kCompatReadLimit);
    if (!bytes) return value;
    const std::string text = utf8_lossy(*bytes);
    for (std::string_view line : split_lines(text)) {
        line = trim_whitespace(line);
        if (!line.starts_with("run/main_scene=")) continue;
        std::size_t open = line.find('"');
        if (open == std::string_view::npos) return value;
        std::size_t close = line.find('"', open + 1);
        value = std::string(line.substr(open + 1, close == std::string_view::npos ? std::string_view::npos
                                                                                   : close - open - 1));
        break;
    }
    if (value.size() >= 6 && value.starts_with("uid://")) {
        if (auto path = resolve_uid_path(root.path, value)) value = *path;
    }
    return strip_res_prefixes(std::move(value));
}

// The main scene's root type, following roots that instance another scene.
std::optional<std::string> root_type(const ProjectRootHandle& root, std::string scene_path, std::string scene) {
    std::set<std::string> visited;
    while (true) {
        if (!visited.insert(scene_path).second) return std::nullopt;
        auto line = root_node_line(scene);
        if (!line) return std::nullopt;
        if (auto type = tscn_attribute_value(*line, "type")) return std::string(*type);
        constexpr std::string_view kInstance = " instance=ExtResource(";
        std::size_t at = line->find(kInstance);
        if (at == std::string_view::npos) return std::nullopt;
        std::string_view id = line->substr(at + kInstance.size());
        id = id.substr(0, id.find(')'));
        while (!id.empty() && id.front() == '"') id.remove_prefix(1);
        while (!id.empty() && id.back() == '"') id.remove_suffix(1);
        std::optional<std::string> next;
        for (std::string_view candidate : split_lines(scene)) {
            if (candidate.size() < 14 || !candidate.starts_with("[ext_resource ")) continue;
            if (tscn_attribute_value(candidate, "id") != id) continue;
            auto path = tscn_attribute_value(candidate, "path");
            if (!path) return std::nullopt;
            next = strip_res_prefixes(std::string(*path));
            break;
        }
        if (!next) return std::nullopt;
        auto bytes = read_rooted_file(root, *next, kCompatReadLimit);
        if (!bytes) return std::nullopt;
        scene_path = std::move(*next);
        scene = utf8_lossy(*bytes);
    }
}

}  // namespace

std::optional<std::string_view> tscn_attribute_value(std::string_view line, std::string_view name) {
    std::string needle(1, ' ');
    needle += name;
    needle += "=\"";
    std::size_t at = line.find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(at + needle.size());
    return rest.substr(0, rest.find('"'));
}

Result<WorldKind> decide_project_world_kind(const ProjectRootHandle& root, const StopCheck& stop) {
    if (WorldKind recorded = read_project_world_kind(root); recorded != WorldKind::unset) return recorded;
    std::string scene_path = main_scene_path(root);
    auto scene = read_rooted_file(root, scene_path, kCompatReadLimit);
    if (!scene) return fail("project_main_scene_unreadable:" + scene_path + ":" + scene.error());
    std::string text = utf8_lossy(*scene);
    if (!root_node_line(text)) return fail("project_main_scene_has_no_root_node");
    auto type = root_type(root, scene_path, std::move(text));
    if (type && type->ends_with("2D")) return WorldKind::two_d;
    if (type && type->ends_with("3D")) return WorldKind::three_d;

    auto skip = [](std::string_view folder) {
        std::size_t slash = folder.rfind('/');
        std::string_view name = slash == std::string_view::npos ? folder : folder.substr(slash + 1);
        return folder == "addons" || name.starts_with('.');
    };
    auto listing = walk_project_tree(root, stop, skip);
    if (!listing) return fail("project_scenes_unlistable:" + listing.error());
    std::uint64_t nodes2d = 0, nodes3d = 0;
    for (const auto& entry : listing->entries) {
        if (entry.is_directory) continue;
        std::string path = utf8_lossy(entry.path);
        std::replace(path.begin(), path.end(), '\\', '/');
        if (path.size() < 5 || !path.ends_with(".tscn") || path.starts_with("addons/")) continue;
        if (path.starts_with('.') || path.find("/.") != std::string::npos) continue;
        TRY_STATUS(run_stop_check(stop));
        auto bytes = read_rooted_file(root, entry.path, kCompatReadLimit);
        if (!bytes) continue;
        const std::string scene_text = utf8_lossy(*bytes);
        for (std::string_view line : split_lines(scene_text)) {
            if (!line.starts_with("[node ")) continue;
            auto node_type = tscn_attribute_value(line, "type");
            if (!node_type) continue;
            if (node_type->ends_with("2D")) ++nodes2d;
            if (node_type->ends_with("3D")) ++nodes3d;
        }
    }
    if (nodes2d > 0 && nodes3d == 0) return WorldKind::two_d;
    if (nodes3d > 0 && nodes2d == 0) return WorldKind::three_d;
    return fail("project_world_kind_undecided:root=" + type.value_or("instance") + ";nodes2d=" +
                std::to_string(nodes2d) + ";nodes3d=" + std::to_string(nodes3d));
}

}  // namespace zembrook::compat
