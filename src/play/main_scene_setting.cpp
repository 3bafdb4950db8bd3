#include "play/main_scene_setting.hpp"

#include "base/utf8.hpp"
#include "path_policy/atomic_write.hpp"
#include "path_policy/bounded_read.hpp"
#include "path_policy/godot_config.hpp"
#include "path_policy/metadata.hpp"
#include "play/play_scene.hpp"

namespace zembrook::play {
namespace {

constexpr std::string_view kProjectGodot = "project.godot";
constexpr std::string_view kSetting = "application/run/main_scene";

class PlayMainScene final : public turn_undo::MainScenePlay {
public:
    Result<std::optional<std::string>> resolve_scene(const std::filesystem::path& db_path, std::string_view chat_id,
                                                     std::string_view scene) const override {
        return resolve_chat_play_scene(db_path, chat_id, scene);
    }
    Result<codec::Json> write_main_scene(const ProjectRootHandle& root, std::string_view scene) const override {
        return set_project_main_scene(root, scene);
    }
};

}  // namespace

std::shared_ptr<turn_undo::MainScenePlay> new_main_scene_play() { return std::make_shared<PlayMainScene>(); }

Result<codec::Json> set_project_main_scene(const ProjectRootHandle& root, std::string_view scene) {
    auto before = read_rooted_file_identity(root, kProjectGodot);
    if (!before) return fail("project_settings_project_godot_unreadable");
    auto text = read_rooted_file(root, kProjectGodot, kProjectGodotReadLimit);
    if (!text || !is_valid_utf8(*text)) return fail("project_settings_project_godot_unreadable");
    std::string changed = set_godot_config_value(*text, "application", "run/main_scene", quote_godot_string(scene));
    if (changed != *text) {
        TRY(write_rooted_file_atomic(root, kProjectGodot, changed,
                                     AtomicWriteMode::replace_expected(UnixFileIdentity{before->device, before->inode})));
    }
    using codec::Json;
    Json::Object settings{{std::string(kSetting), Json(scene)}};
    return Json(Json::Object{{"settings", Json(std::move(settings))},
                             {"changed", Json(Json::Array{Json(kSetting)})},
                             {"notes", Json(Json::Array{})}});
}

}  // namespace zembrook::play
