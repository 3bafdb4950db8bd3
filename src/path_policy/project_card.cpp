#include "path_policy/project_card.hpp"

#include <string>

#include "base/hashing.hpp"
#include "base/utf8.hpp"
#include "path_policy/godot_config.hpp"
#include "path_policy/godot_recent_projects.hpp"
#include "path_policy/optional_read.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook {
namespace {

std::optional<std::string_view> icon_media_type(std::string_view relative) {
    std::size_t slash = relative.rfind('/');
    std::string_view last = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
    std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || last == "..") return std::nullopt;
    std::string extension = ascii_lower(last.substr(dot + 1));
    if (extension == "png") return "image/png";
    if (extension == "svg") return "image/svg+xml";
    if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
    if (extension == "webp") return "image/webp";
    return std::nullopt;
}

std::optional<std::string> read_icon(const ProjectRootHandle& root, const GodotConfigSection& section) {
    auto icon = godot_config_string(&section, "config/icon");
    if (!icon || icon->size() < 6 || icon->substr(0, 6) != "res://") return std::nullopt;
    std::string_view relative = std::string_view(*icon).substr(6);
    auto media_type = icon_media_type(relative);
    if (!media_type) return std::nullopt;
    auto bytes = read_rooted_file_optional(root, relative, kProjectCardIconLimit);
    if (!bytes || !*bytes) return std::nullopt;
    return "data:" + std::string(*media_type) + ";base64," + base64_encode(**bytes);
}

}  // namespace

std::optional<ProjectCard> read_project_card_facts(std::string_view folder) {
    auto root = open_project_root(folder);
    if (!root) return std::nullopt;
    auto bytes = read_rooted_file_optional(*root, "project.godot", kProjectCardGodotLimit);
    if (!bytes || !*bytes) return std::nullopt;
    GodotConfig config = parse_godot_config_text(utf8_lossy(**bytes));
    ProjectCard card;
    if (const GodotConfigSection* application = config.section("application")) {
        card.name = godot_config_string(application, "config/name");
        card.engineSeries = newest_engine_series(declared_engine_series(config));
        card.icon = read_icon(*root, *application);
    }
    card.lastEditedMs = project_last_edited_ms(folder);
    return card;
}

std::optional<ProjectCard> read_project_card(std::string_view folder_path) {
    std::string_view folder = trim_whitespace(folder_path);
    if (folder.empty()) return std::nullopt;
    return read_project_card_facts(folder);
}

}  // namespace zembrook

// The codecs of the records project_card.hpp declares.
namespace zembrook {
ZEMBROOK_RECORD_CODEC(ProjectCard);
}  // namespace zembrook
