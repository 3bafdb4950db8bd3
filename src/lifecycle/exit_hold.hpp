#pragma once
// The exit waits while a Godot editor the program started may hold unsaved
// work: the first exit request is refused, a thread "zembrook-exit-editor-save"
// asks the editor to save and close, and that thread exits the program
// afterwards (or gives the exit up when the person keeps the editor).
// Further requests while it works are refused without a second thread.

#include <atomic>
#include <optional>

#include "ipc/app_handle.hpp"

namespace zembrook::lifecycle {

// The status the shell uses for a restart request: never held.
inline constexpr int kRestartExitStatus = 2147483647;

// Set once the editors are dealt with: every later exit passes.
std::atomic<bool>& exit_confirmed();

// True: refuse this exit request for now.
bool hold_exit_for_editor_save(ipc::AppHandle& app, std::optional<int> exit_status);

// Asked last when the main window is about to close: true (refuse the
// close) while the hosted editor's process runs and the exit is held for
// its save; never once the exit was decided or before the application's
// state exists.
bool hold_main_window_close_for_editor_save(ipc::AppHandle& app);

}  // namespace zembrook::lifecycle
