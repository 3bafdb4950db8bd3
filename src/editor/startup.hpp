#pragma once
// What start-up and exit ask of the hosted Godot editor and its dock, in the
// least form this build needs: no editor is hosted yet, so nothing is
// recorded, held, asked or stopped.

#include <filesystem>
#include <memory>

#include "ipc/app_handle.hpp"
#include "ipc/app_state.hpp"

namespace zembrook::editor {

// The hosted editor as the play runtime asks it about the running editor.
class EditorHostObject {
public:
    virtual ~EditorHostObject() = default;
};

// An editor host that answers for no editor: none is hosted in this build.
std::shared_ptr<EditorHostObject> editor_host_object(ipc::AppHandle& app, AppState& state);

// Asked first when the main window is about to close; true would hold the
// close while the page decides whether the chat moves to the dock. Always
// false: there is no dock to move to yet.
bool ask_chat_move_before_close();

// Records this start ("zembrook-last-start") for the hosted editor: not
// yet, no editor is hosted.
void start_last_start_thread(const std::filesystem::path& data_folder);

// At the final exit: nothing to ask, no editor runs.
void quit_editor_host_at_exit();

}  // namespace zembrook::editor
