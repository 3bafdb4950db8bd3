#pragma once
// The body of `set_main_scene`: the scene checked, the chat's folder bound
// against the identity recorded with the chat, and the scene written as the
// game's main scene. The scene check and the writer are play's; play stands
// above this area, so it hands them in as the `MainScenePlay` service.
//
// Least form: the change is not journaled and gets no turn-undo entry (the
// operation journals that would make it undoable are not built); play's
// project.godot write itself is atomic and keeps every other byte.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "ipc/app_state.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::turn_undo {

class MainScenePlay : public ipc::AreaService {
public:
    // The checked "res://" scene of a chat's game; none for a blank text.
    virtual Result<std::optional<std::string>> resolve_scene(const std::filesystem::path& db_path,
                                                             std::string_view chat_id, std::string_view scene) const = 0;
    // Makes the scene the game's main scene; the settings writer's answer.
    virtual Result<codec::Json> write_main_scene(const ProjectRootHandle& root, std::string_view scene) const = 0;
};

// "set_main_scene_failed:" + the error and a line feed, on standard error.
void print_set_main_scene_failure(std::string_view error);

// A scene file by its name: ".tscn" or ".scn", any case.
bool is_scene_file_name(std::string_view path);

// The writer's answer. Errors, first failure wins: "play_scene_invalid" (a
// blank or malformed text, or a file that is not a ".tscn" or ".scn" scene;
// before the database is opened), the scene check's other errors, the
// database's, "chat_not_found", "project_root_identity_platform_mismatch",
// the binding's (marked "project_folder_missing:" when the folder is gone),
// and the writer's, which alone is also printed. No check of a running
// director turn. Blocking.
Result<codec::Json> set_main_scene_body(const MainScenePlay& play, const std::filesystem::path& db_path,
                                        std::string_view chat_id, std::string_view scene);

}  // namespace zembrook::turn_undo
