#pragma once
// The hosted editor as other areas ask about it, in its least form until
// the editor host is built here: no editor is hosted in this build, so none
// is ever open or running, no editor process is registered for a project,
// nothing reaches an editor plug-in, none can be opened, and the debugger's
// error list is answered as the editor gave it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "codec/json.hpp"

namespace zembrook::editor {

struct OpenEditor {
    std::filesystem::path project;
    std::string chat_id;              // the chat the editor was opened for
    bool chat_in_app_window = false;  // the chat was moved to the main window
};

// The open embedded editor; always none today.
std::optional<OpenEditor> get_open_editor_project();

// The project folder the program launched the editor process `pid` for;
// always none today.
std::optional<std::string> get_editor_host_text_for_pid(std::uint32_t pid);

// The editor's error list for the page; today its entries as given.
codec::Json summarize_editor_errors(codec::Json errors);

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

// Shows the open editor's chat in the main window (true) or in the
// editor's dock (false): "editor_not_open" today.
Status set_chat_in_window(bool in_window);

// Opens a chat's game in the hosted editor and answers its process id:
// "editor_host_unavailable:" today.
Result<std::int64_t> launch_editor_host(std::string_view chat_id, bool confirm_additions);

}  // namespace zembrook::editor
