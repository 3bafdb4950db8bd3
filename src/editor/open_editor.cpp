#include "editor/open_editor.hpp"

namespace zembrook::editor {

std::optional<OpenEditor> get_open_editor_project() { return std::nullopt; }

std::optional<RunningEditor> get_running_editor_process() { return std::nullopt; }

bool godot_window_process_alive() { return false; }

EditorSaveOutcome exit_after_editor_save() { return EditorSaveOutcome::closed; }

Status send_to_editor_plugin(std::string_view) { return fail("editor_not_connected"); }

Result<std::int64_t> launch_editor_host(std::string_view, bool) {
    return fail("editor_host_unavailable:the hosted Godot editor is not in this build");
}

}  // namespace zembrook::editor
