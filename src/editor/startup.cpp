#include "editor/startup.hpp"

namespace zembrook::editor {
namespace {

class NoEditorHost final : public EditorHostObject {};

}  // namespace

std::shared_ptr<EditorHostObject> editor_host_object(ipc::AppHandle&, AppState&) {
    return std::make_shared<NoEditorHost>();
}

bool ask_chat_move_before_close() { return false; }
void quit_editor_host_at_exit() {}
void start_last_start_thread(const std::filesystem::path&) {}

}  // namespace zembrook::editor
