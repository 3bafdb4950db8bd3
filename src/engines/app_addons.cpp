#include "engines/app_addons.hpp"

#include <array>

#include "codec/json.hpp"
#include "path_policy/atomic_write.hpp"
#include "path_policy/metadata.hpp"
#include "path_policy/optional_read.hpp"
#include "path_policy/rooted_path.hpp"

namespace zembrook::engines {
namespace {

constexpr std::array<std::string_view, 8> kAppAddonFolders = {
    "addons/limboai",          "stage_generated",        "addons/kickback",
    "addons/phantom_camera",   "addons/zembrook_rooms",  "addons/zembrook_editor",
    "addons/boujie_water_shader", ".zembrook/stage-capabilities",
};

// Outside add-ons the creator may also have brought on their own.
constexpr std::array<std::string_view, 3> kOutsideAddons = {"addons/limboai", "addons/kickback",
                                                            "addons/boujie_water_shader"};

std::string record_text(const std::set<std::string>& folders) {
    codec::Json::Array list;
    for (const auto& f : folders) list.emplace_back(f);
    codec::Json object = codec::Json::Object{};
    object["addons"] = std::move(list);
    object["schemaVersion"] = std::string(kAppAddonsSchema);
    return object.dump_pretty() + "\n";
}

bool rooted_file_exists(const ProjectRootHandle& root, std::string_view relative) {
    auto length = read_rooted_file_length_optional(root, relative);
    return length && length->has_value();
}

}  // namespace

bool is_app_addon_folder(std::string_view folder) {
    for (auto f : kAppAddonFolders)
        if (f == folder) return true;
    return false;
}

std::set<std::string> read_app_addons_record(const ProjectRootHandle& root) {
    auto bytes = read_rooted_file_optional(root, kAppAddonsRecord, kAppAddonsMaxBytes);
    if (!bytes || !*bytes) return {};
    auto value = codec::Json::parse(**bytes);
    if (!value || !value->is_object()) return {};
    const codec::Json* schema = value->find("schemaVersion");
    if (schema == nullptr || !schema->is_string() || *schema->as_string() != kAppAddonsSchema) return {};
    const codec::Json* addons = value->find("addons");
    if (addons == nullptr || !addons->is_array()) return {};
    std::set<std::string> folders;
    for (const auto& item : *addons->as_array())
        if (item.is_string() && is_app_addon_folder(*item.as_string())) folders.insert(*item.as_string());
    return folders;
}

Status record_app_addon(const ProjectRootHandle& root, std::string_view folder) {
    if (!is_app_addon_folder(folder)) return fail("app_addon_record_root_not_owned:" + std::string(folder));
    auto folders = read_app_addons_record(root);
    folders.insert(std::string(folder));
    const std::string text = record_text(folders);
    if (auto made = create_rooted_directories(root, ".zembrook"); !made)
        return fail("app_addon_record_dir_failed:" + made.error());
    if (compare_rooted_file_bytes(root, kAppAddonsRecord, text)) return {};
    if (auto written = write_rooted_file_atomic(root, kAppAddonsRecord, text, AtomicWriteMode::Replace); !written)
        return fail("app_addon_record_write_failed:" + written.error());
    return {};
}

bool is_project_made_elsewhere(const ProjectRootHandle& root) {
    if (auto bytes = read_rooted_file_optional(root, ".zembrook-project.json", kAppAddonsMaxBytes); bytes && *bytes) {
        auto value = codec::Json::parse(**bytes);
        if (value && value->is_object()) {
            const codec::Json* made = value->find("madeElsewhere");
            if (made != nullptr && made->as_bool().value_or(false)) return true;
        }
    }
    return rooted_file_exists(root, ".zembrook-unbuilt-project.json") ||
           rooted_file_exists(root, ".zembrook/received-play.json");
}

bool is_app_owned_addon(const ProjectRootHandle& root, std::string_view folder) {
    if (read_app_addons_record(root).contains(std::string(folder))) return true;
    for (auto outside : kOutsideAddons)
        if (outside == folder) return false;
    return is_project_made_elsewhere(root);
}

}  // namespace zembrook::engines
