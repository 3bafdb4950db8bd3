#pragma once
// The hosted editor that is open now, as other areas ask about it, in its
// least form: no editor is hosted in this build, so none is ever open,
// nothing reaches an editor plug-in and none can be opened.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace zembrook::editor {

struct OpenEditor {
    std::filesystem::path project;
    bool chat_in_app_window = false;  // the chat was moved to the main window
};

// Always nothing today.
std::optional<OpenEditor> get_open_editor_project();

// Sends one JSON message to the editor plug-in: "editor_not_connected" today.
Status send_to_editor_plugin(std::string_view json);

// The hosted editor's process while it runs: none today.
struct RunningEditor {
    std::filesystem::path project;
    std::int32_t pid = 0;
};
std::optional<RunningEditor> get_running_editor_process();

// Whether the game opened in Godot as a window of its own still runs:
// false today.
bool godot_window_process_alive();

// Asks the editors to save and close before the program exits; "kept" when
// the person keeps an editor open. Today there is no editor to ask.
enum class EditorSaveOutcome { closed, kept };
EditorSaveOutcome exit_after_editor_save();

// Opens a chat's game in the hosted editor and answers its process id:
// "editor_host_unavailable:" today.
Result<std::int64_t> launch_editor_host(std::string_view chat_id, bool confirm_additions);

}  // namespace zembrook::editor
