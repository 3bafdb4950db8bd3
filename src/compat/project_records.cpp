#include "compat/project_records.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "codec/json.hpp"
#include "compat/app_managed.hpp"
#include "compat/findings.hpp"
#include "compat/project_walks.hpp"
#include "path_policy/bounded_read.hpp"
#include "path_policy/metadata.hpp"

namespace zembrook::compat {
namespace {

constexpr std::string_view kStageFolderPrefix = ".zembrook/stage-capabilities/";

std::optional<codec::Json> read_json_object(const ProjectRootHandle& root, std::string_view relative) {
    auto bytes = read_rooted_file(root, relative, kCompatReadLimit);
    if (!bytes) return std::nullopt;
    auto value = codec::Json::parse(*bytes);
    if (!value || !value->is_object()) return std::nullopt;
    return std::move(*value);
}

const std::string* string_member(const codec::Json& object, std::string_view key) {
    const codec::Json* member = object.find(key);
    return member == nullptr ? nullptr : member->as_string();
}

std::optional<codec::Json> read_project_record(const ProjectRootHandle& root) {
    auto record = read_json_object(root, kProjectRecordPath);
    if (!record) return std::nullopt;
    const std::string* schema = string_member(*record, "schemaVersion");
    if (schema == nullptr || *schema != kProjectRecordSchema) return std::nullopt;
    return record;
}


bool is_untouched_entry(std::string_view path, bool bound) {
    if (path == ".godot" || path.starts_with(".godot/")) return true;
    for (std::string_view exact : {"scenes", "scenes/main.tscn", "scenes/main.tscn.uid", ".DS_Store", "project.godot",
                                   ".zembrook-project.json", ".zembrook-unbuilt-project.json", "addons",
                                   "addons/zembrook_editor", ".zembrook", ".zembrook/app-addons.json", "assets",
                                   "assets/scatter-foliage-v1", "AGENTS.md", "GAME-BRIEF.md"}) {
        if (path == exact) return true;
    }
    if (path.starts_with("addons/zembrook_editor/") || path.starts_with("assets/scatter-foliage-v1/")) return true;
    if (!bound && is_app_managed_path(path) && !path.starts_with(".zembrook/stage-capabilities")) return true;
    return path.size() >= 10 && path.starts_with(".zembrook/") &&
           !final_path_of_temporary(path).starts_with(kStageFolderPrefix);
}

}  // namespace

std::optional<std::string_view> world_kind_text(WorldKind kind) {
    switch (kind) {
        case WorldKind::two_d: return "2d";
        case WorldKind::three_d: return "3d";
        case WorldKind::unset: break;
    }
    return std::nullopt;
}

Result<WorldKind> parse_world_kind_word(std::string_view word) {
    if (word == "2d") return WorldKind::two_d;
    if (word == "3d") return WorldKind::three_d;
    return fail("world_kind_unrecognised");
}

Result<WorldKind> parse_world_kind_argument(std::optional<std::string_view> text) {
    if (!text) return WorldKind::unset;
    std::string_view word = trim_whitespace(*text);
    if (word.empty() || word == "unset") return WorldKind::unset;
    return parse_world_kind_word(word);
}

std::string main_scene_text(WorldKind kind) {
    std::string_view type = kind == WorldKind::two_d ? "Node2D" : kind == WorldKind::three_d ? "Node3D" : "Node";
    return "[gd_scene format=3]\n\n[node name=\"Main\" type=\"" + std::string(type) + "\"]\n";
}

Result<std::string> serialize_stage_project_record(const codec::Json& record) {
    // Objects keep their keys in byte order, so the pretty form is the canonical one.
    if (!record.is_object()) return fail("stage_project_record_serialize_failed");
    return record.dump_pretty() + "\n";
}

Result<std::string> build_new_project_record(WorldKind kind) {
    codec::Json::Object record{{"schemaVersion", codec::Json(kProjectRecordSchema)}};
    if (auto text = world_kind_text(kind)) record.emplace("worldKind", codec::Json(*text));
    return serialize_stage_project_record(codec::Json(std::move(record)));
}

Result<std::string> build_unbuilt_project_marker(std::string_view project_name, WorldKind kind) {
    if (!is_valid_utf8(project_name) || !runtime::is_plain_project_name(project_name)) {
        return fail("stage_unbuilt_project_name_invalid");
    }
    codec::Json::Object marker{{"projectName", codec::Json(project_name)},
                               {"schemaVersion", codec::Json(kUnbuiltMarkerSchema)}};
    auto text = world_kind_text(kind);
    marker.emplace("worldKind", text ? codec::Json(*text) : codec::Json(nullptr));
    return codec::Json(std::move(marker)).dump_pretty() + "\n";
}

Result<std::optional<UnbuiltScaffold>> read_unbuilt_project_marker(const ProjectRootHandle& root) {
    auto bytes = read_rooted_file(root, kUnbuiltMarkerPath, kCompatReadLimit);
    if (!bytes) return std::nullopt;
    auto value = codec::Json::parse(*bytes);
    if (!value || !value->is_object()) return std::nullopt;
    const std::string* schema = string_member(*value, "schemaVersion");
    const std::string* name = string_member(*value, "projectName");
    if (schema == nullptr || *schema != kUnbuiltMarkerSchema || name == nullptr) return std::nullopt;
    const codec::Json* kind_value = value->find("worldKind");
    if (kind_value == nullptr) return std::nullopt;
    WorldKind kind = WorldKind::unset;
    if (!kind_value->is_null()) {
        if (!kind_value->as_string()) return std::nullopt;
        auto parsed = parse_world_kind_word(*kind_value->as_string());
        if (!parsed) return std::nullopt;
        kind = *parsed;
    }
    if (!runtime::is_plain_project_name(*name)) return std::nullopt;
    std::string canonical = TRY(build_unbuilt_project_marker(*name, kind));
    if (canonical != *bytes) return std::nullopt;
    return UnbuiltScaffold{*name, kind};
}

WorldKind read_project_world_kind(const ProjectRootHandle& root) {
    if (auto record = read_project_record(root)) {
        if (const std::string* kind = string_member(*record, "worldKind")) {
            if (auto parsed = parse_world_kind_word(*kind)) return *parsed;
        }
    }
    auto marker = read_unbuilt_project_marker(root);
    if (marker && *marker) return (*marker)->worldKind;
    return WorldKind::unset;
}

bool is_project_made_here(const ProjectRootHandle& root) {
    auto record = read_project_record(root);
    if (!record) return false;
    const codec::Json* elsewhere = record->find("madeElsewhere");
    return !(elsewhere != nullptr && elsewhere->as_bool() == std::optional<bool>(true));
}

Result<std::optional<UnbuiltScaffold>> classify_project_folder_contents(const ProjectRootHandle& root,
                                                                       const StopCheck& stop) {
    auto marker = TRY(read_unbuilt_project_marker(root));
    if (!marker) return std::nullopt;
    bool bound = has_stage_capability_bindings(root);
    auto listing = TRY(walk_project_tree(root, stop));
    if (listing.entries.empty()) return std::nullopt;
    bool has_project_godot = false, has_main_scene = false;
    for (const auto& entry : listing.entries) {
        std::string path = utf8_lossy(entry.path);
        std::replace(path.begin(), path.end(), '\\', '/');
        if (!is_untouched_entry(path, bound)) return std::nullopt;
        if (!entry.is_directory) {
            has_project_godot = has_project_godot || path == "project.godot";
            has_main_scene = has_main_scene || path == "scenes/main.tscn";
        }
    }
    if (!has_project_godot || !has_main_scene) return std::nullopt;
    std::string settings = TRY(read_rooted_file(root, "project.godot", kCompatReadLimit));
    if (!TRY(runtime::is_untouched_unbuilt_project_godot(settings, marker->projectName, marker->worldKind))) {
        return std::nullopt;
    }
    std::string scene = TRY(read_rooted_file(root, "scenes/main.tscn", kCompatReadLimit));
    if (scene != main_scene_text(marker->worldKind)) return std::nullopt;
    return marker;
}

Result<std::optional<std::string>> read_untouched_project_name(const ProjectRootHandle& root, const StopCheck& stop) {
    auto scaffold = TRY(classify_project_folder_contents(root, stop));
    if (!scaffold) return std::nullopt;
    return std::move(scaffold->projectName);
}

bool has_stage_capability_bindings(const ProjectRootHandle& root) {
    auto manifest = read_json_object(root, kStageManifestPath);
    if (!manifest) return false;
    const codec::Json* bindings = manifest->find("bindings");
    return bindings != nullptr && bindings->as_array() != nullptr && !bindings->as_array()->empty();
}

std::string final_path_of_temporary(std::string_view relative) {
    if (relative.ends_with(".partial")) return std::string(relative.substr(0, relative.size() - 8));
    std::size_t slash = relative.rfind('/');
    if (slash == std::string_view::npos) return std::string(relative);
    std::string_view last = relative.substr(slash + 1);
    if (!last.starts_with('.')) return std::string(relative);
    std::size_t marker = last.find(".zembrook-tmp-", 1);
    if (marker == std::string_view::npos) return std::string(relative);
    return std::string(relative.substr(0, slash)) + "/" + std::string(last.substr(1, marker - 1));
}

std::string app_data_file_label(std::string_view relative) {
    constexpr std::string_view prefix = ".zembrook/";
    if (!relative.starts_with(prefix)) return "other";
    std::string_view rest = relative.substr(prefix.size());
    if (rest.empty() || rest.size() > 120) return "other";
    for (char c : rest) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '/' || c == '_';
        if (!allowed) return "other";
    }
    return std::string(rest);
}

std::optional<std::string> find_app_data_file(const ProjectRootHandle& root, const StopCheck& stop) {
    auto folder = stat_rooted_child(root, ".zembrook");
    if (folder && *folder) {
        if (auto listing = walk_project_tree(**folder, stop)) {
            auto consider = [&](std::string_view entry) -> std::optional<std::string> {
                std::string formed = ".zembrook/" + std::string(entry);
                std::replace(formed.begin(), formed.end(), '\\', '/');
                std::string final_path = final_path_of_temporary(formed);
                if (final_path.size() >= 29 && final_path.starts_with(kStageFolderPrefix)) {
                    return app_data_file_label(formed);
                }
                return std::nullopt;
            };
            for (const auto& entry : listing->entries) {
                if (entry.is_directory) continue;
                if (auto label = consider(entry.path)) return label;
            }
            for (const auto& link : listing->symlinks) {
                if (auto label = consider(link)) return label;
            }
        }
    }
    if (read_rooted_file(root, kStageManifestPath, kCompatReadLimit)) return app_data_file_label(kStageManifestPath);
    return std::nullopt;
}

std::optional<std::string> read_stage_capabilities_identity(const ProjectRootHandle& root) {
    auto manifest = read_json_object(root, kStageManifestPath);
    if (!manifest) return std::nullopt;
    const std::string* identity = string_member(*manifest, "projectIdentity");
    if (identity == nullptr || trim_whitespace(*identity).empty()) return std::nullopt;
    return *identity;
}

bool rooted_entry_exists(const ProjectRootHandle& root, std::string_view relative) {
    auto length = read_rooted_file_length_optional(root, relative);
    if (length) return length->has_value();
    // Something that is not a plain file of ours; a missing folder on the way is nothing.
    return length.error().starts_with("project_rooted_optional_length_identity_invalid");
}

bool is_project_owned_by_app(const ProjectRootHandle& root) {
    return is_project_made_here(root) || rooted_entry_exists(root, kUnbuiltMarkerPath) ||
           rooted_entry_exists(root, ".zembrook/received-play.json");
}

bool has_project_additions(const ProjectRootHandle& root) {
    auto record = read_json_object(root, kProjectAdditionsPath);
    if (!record) return false;
    const std::string* schema = string_member(*record, "schemaVersion");
    return schema != nullptr && *schema == kProjectAdditionsSchema;
}

}  // namespace zembrook::compat
