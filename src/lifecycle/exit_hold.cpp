#include "lifecycle/exit_hold.hpp"

#include <cstdio>

#include "base/named_thread.hpp"
#include "editor/editor_process.hpp"
#include "editor/open_editor.hpp"
#include "ipc/app_state.hpp"
#include "lifecycle/main_window.hpp"
#include "lifecycle/quit.hpp"

namespace zembrook::lifecycle {
namespace {

std::atomic<bool> g_confirmed{false};
std::atomic<bool> g_save_running{false};

}  // namespace

std::atomic<bool>& exit_confirmed() { return g_confirmed; }

bool hold_exit_for_editor_save(ipc::AppHandle& app, std::optional<int> exit_status) {
    if (g_confirmed || exit_status == kRestartExitStatus) return false;
    AppState* state = app.managed_state();
    if (state == nullptr) return false;
    bool editor_may_hold_work = (editor::get_running_editor_process() && editor::get_open_editor_project()) ||
                                editor::godot_window_process_alive();
    if (!editor_may_hold_work) return false;
    if (g_save_running.exchange(true)) return true;
    auto thread = spawn_named_thread("zembrook-exit-editor-save", [&app, exit_status] {
        auto outcome = editor::exit_after_editor_save();
        if (outcome == editor::EditorSaveOutcome::kept) {
            g_save_running = false;
            quitting_during_turn() = false;
            return;
        }
        g_confirmed = true;
        AppState* state = app.managed_state();
        if (auto* window = state ? state->service<MainWindow>() : nullptr) window->request_exit(exit_status.value_or(0));
    });
    if (thread) return true;
    std::fprintf(stderr, "exit_editor_save_unstarted:%s\n", thread.error().c_str());
    g_save_running = false;
    return false;
}

bool hold_main_window_close_for_editor_save(ipc::AppHandle& app) {
    if (g_confirmed) return false;
    if (app.managed_state() == nullptr) return false;
    if (!editor::editor_process_running()) return false;
    return hold_exit_for_editor_save(app, 0);
}

}  // namespace zembrook::lifecycle
