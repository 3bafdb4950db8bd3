#pragma once
// The state of the play and preview runtime: the play area's service object,
// owned by the application state. Today it holds the data folder and the
// editor host start-up gives it; runs come with the play runtime.

#include <filesystem>
#include <memory>
#include <mutex>

#include "editor/startup.hpp"
#include "ipc/app_state.hpp"

namespace zembrook::play {

struct PlayRuntime final : ipc::AreaService {
    std::filesystem::path data_folder;
    std::mutex lock;  // guards editor_host
    std::shared_ptr<editor::EditorHostObject> editor_host;
};

std::shared_ptr<PlayRuntime> new_play_runtime(const std::filesystem::path& data_folder);
void install_editor_host(PlayRuntime& runtime, std::shared_ptr<editor::EditorHostObject> host);

}  // namespace zembrook::play
