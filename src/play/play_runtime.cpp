#include "play/play_runtime.hpp"

namespace zembrook::play {

std::shared_ptr<PlayRuntime> new_play_runtime(const std::filesystem::path& data_folder) {
    auto runtime = std::make_shared<PlayRuntime>();
    runtime->data_folder = data_folder;
    return runtime;
}

void install_editor_host(PlayRuntime& runtime, std::shared_ptr<editor::EditorHostObject> host) {
    std::lock_guard guard(runtime.lock);
    runtime.editor_host = std::move(host);
}

}  // namespace zembrook::play
