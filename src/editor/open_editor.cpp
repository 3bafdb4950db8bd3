#include "editor/open_editor.hpp"

namespace zembrook::editor {

std::optional<OpenEditor> get_open_editor_project() { return std::nullopt; }

std::optional<std::string> get_editor_host_text_for_pid(std::uint32_t) { return std::nullopt; }

codec::Json summarize_editor_errors(codec::Json errors) { return errors; }

std::optional<RunningEditor> get_running_editor_process() { return std::nullopt; }

bool godot_window_process_alive() { return false; }

EditorSaveOutcome exit_after_editor_save() { return EditorSaveOutcome::closed; }

Status send_to_editor_plugin(std::string_view) { return fail("editor_not_connected"); }

Status set_chat_in_window(bool) { return fail("editor_not_open"); }

Result<std::int64_t> launch_editor_host(std::string_view, bool) {
    return fail("editor_host_unavailable:the hosted Godot editor is not in this build");
}

}  // namespace zembrook::editor
