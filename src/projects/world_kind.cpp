#include "projects/world_kind.hpp"

#include <cstdio>

#include "base/utf8.hpp"
#include "codec/json.hpp"
#include "path_policy/atomic_write.hpp"
#include "path_policy/bounded_read.hpp"
#include "path_policy/fs_identity.hpp"
#include "path_policy/optional_read.hpp"
#include "projects/agent_launch_work.hpp"
#include "state/chat_tables.hpp"
#include "state/local_db.hpp"

namespace zembrook::projects {
namespace {

constexpr std::string_view kRecordName = ".zembrook-project.json";
constexpr std::string_view kUnbuiltName = ".zembrook-unbuilt-project.json";
constexpr std::string_view kSchema = "zembrook.localProject.v1";
constexpr std::uint64_t kProjectGodotLimit = 4 * 1024 * 1024;

std::optional<codec::Json> read_record(const ProjectRootHandle& root, std::string_view name) {
    auto text = read_rooted_file_optional(root, name, kProjectRecordLimit);
    if (!text || !*text) return std::nullopt;
    auto parsed = codec::Json::parse(**text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return std::move(*parsed);
}

bool has_schema(const codec::Json& record) {
    const auto* schema = record.find("schemaVersion");
    return schema && schema->as_string() && *schema->as_string() == kSchema;
}

std::optional<std::string> kind_of(const codec::Json& record) {
    const auto* kind = record.find("worldKind");
    if (!kind || !kind->as_string()) return std::nullopt;
    if (*kind->as_string() == "2d" || *kind->as_string() == "3d") return *kind->as_string();
    return std::nullopt;
}

Status check_kind(const std::string& kind) {
    if (kind != "2d" && kind != "3d") return fail("project_world_kind_unrecognised");
    return {};
}

Result<UnixFileIdentity> unix_identity_of(const FilesystemIdentity& identity) {
    const auto* ux = std::get_if<UnixFileIdentity>(&identity);
    if (!ux) return fail("project_root_identity_platform_mismatch");
    return *ux;
}

}  // namespace

std::optional<std::string> read_project_world_kind(const ProjectRootHandle& root) {
    if (auto record = read_record(root, kRecordName); record && has_schema(*record)) return kind_of(*record);
    if (auto unbuilt = read_record(root, kUnbuiltName)) return kind_of(*unbuilt);
    return std::nullopt;
}

bool has_stage_capability_bindings(const ProjectRootHandle& root) {
    auto manifest = read_record(root, ".zembrook/stage-capabilities/manifest.json");
    if (!manifest) return false;
    const auto* bindings = manifest->find("bindings");
    return bindings && bindings->as_array() && !bindings->as_array()->empty();
}

bool has_window_stretch_mode(const ProjectRootHandle& root) {
    auto text = read_rooted_file(root, "project.godot", kProjectGodotLimit);
    if (!text) return true;
    return utf8_lossy(*text).find("window/stretch/mode") != std::string::npos;
}

Status write_project_world_kind(const ProjectRootHandle& root, bool three_d) {
    std::string wanted = three_d ? "3d" : "2d";
    if (!read_rooted_file(root, "project.godot", kProjectGodotLimit))
        return fail("project_world_kind_record_not_a_godot_project");
    codec::Json record;
    auto recorded = read_project_world_kind(root);
    if (recorded) {
        if (*recorded == wanted) return {};
        if (has_stage_capability_bindings(root)) return fail("project_world_kind_has_world:" + *recorded);
        auto existing = read_record(root, kRecordName);
        record = existing && has_schema(*existing) ? std::move(*existing) : codec::Json(codec::Json::Object{});
    } else if (auto existing = read_record(root, kRecordName); existing && has_schema(*existing) &&
                                                             !(existing->find("madeElsewhere") &&
                                                               existing->find("madeElsewhere")->dump() == "true")) {
        auto text = TRY(read_rooted_file(root, kRecordName, kProjectRecordLimit));
        auto parsed = codec::Json::parse(text);
        if (!parsed || !parsed->is_object()) return fail("project_world_kind_record_unreadable");
        record = std::move(*parsed);
    } else {
        record = codec::Json::Object{};
        record["madeElsewhere"] = true;
    }
    record["schemaVersion"] = std::string(kSchema);
    record["worldKind"] = wanted;
    return write_rooted_file_atomic(root, kRecordName, record.dump_pretty() + "\n", AtomicWriteMode::Replace);
}

Result<std::string> record_brief_world_kind(const std::filesystem::path& db_path, const std::string& chat_id,
                                            const std::string& world_kind) {
    TRY_STATUS(check_kind(world_kind));
    auto db = TRY(open_local_state_db(db_path));
    auto chat = TRY(load_chat_by_id(db, chat_id));
    if (!chat) return fail("brief_world_kind_chat_missing");
    auto identity = TRY(parse_file_identity_key(chat->folder_filesystem_identity));
    auto expected = TRY(unix_identity_of(identity));
    auto root = TRY(open_project_root(chat->folder_path, expected));
    TRY_STATUS(check_project_root_binding(root));
    TRY_STATUS(write_project_world_kind(root, world_kind == "3d"));
    if (world_kind == "2d" && !has_window_stretch_mode(root))
        std::fputs("brief_world_kind_stretch_not_written:editor_settings_unavailable\n", stderr);
    return world_kind;
}

Result<std::string> record_project_world_kind(const std::string& folder_path, const std::string& world_kind) {
    TRY_STATUS(check_kind(world_kind));
    auto folder = TRY(read_selected_folder(folder_path));
    auto root = TRY(open_project_root(folder.string()));
    TRY_STATUS(check_project_root_binding(root));
    TRY_STATUS(write_project_world_kind(root, world_kind == "3d"));
    return world_kind;
}

}  // namespace zembrook::projects
