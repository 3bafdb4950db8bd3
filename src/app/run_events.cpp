#include "app/run_events.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/activity_markers.hpp"
#include "app/callback_guard.hpp"
#include "app/command_bridge.hpp"
#include "app/session_records.hpp"
#include "app/setup.hpp"
#include "app/startup_failure.hpp"
#include "app/startup_marks.hpp"
#include "base/named_thread.hpp"
#include "diagnostics/session_roll.hpp"
#include "claude_code/sign_in.hpp"
#include "director/startup.hpp"
#include "export/export_runs.hpp"
#include "lifecycle/close_during_turn.hpp"
#include "lifecycle/exit_hold.hpp"
#include "lifecycle/main_window.hpp"
#include "editor/editor_process.hpp"
#include "editor/startup.hpp"
#include "video_studio/startup.hpp"
#include "diagnostics/ui_watch.hpp"
#include "playtests/playtest_startup.hpp"
#include "play/preview_children.hpp"
#include "process/child_registry.hpp"
#include "process/child_slots.hpp"
#include "process/exit_cleanup.hpp"
#include "shell/shell.hpp"
#include "telemetry/desktop_events.hpp"

namespace zembrook::app {
namespace {

constexpr std::string_view kMainLabel = "main";

std::atomic<bool> g_exiting{false};
std::atomic<bool> g_window_away{false};
std::atomic<std::uint64_t> g_page_loads{0};
std::atomic<bool> g_first_paint_sent{false};

std::mutex g_first_load_lock;  // guards g_first_load
std::condition_variable g_first_load_set;
std::optional<std::chrono::steady_clock::time_point> g_first_load;

// The close of the main window waits while any of these holds it, asked in
// this order; the first that holds ends the asking.
bool close_is_held(shell::App& app) {
    if (editor::ask_chat_move_before_close()) return true;
    if (lifecycle::guard_close_during_turn(shell_app_handle(app))) return true;
    return lifecycle::hold_main_window_close_for_editor_save(shell_app_handle(app));
}

// The steps in order, each run even when an earlier one threw. It waits up
// to 13.5 s in all (8 s more while native children are live), so it never
// runs on the GTK thread while the loop lives.
void run_exit_sequence(shell::App& app) {
    // Supervised runs that reach their release from here on stop their child.
    process::mark_native_app_exit_started();
    guarded("exit_record_turns", [] { record_turns_at_exit(); });
    auto state = managed_app_state(app);
    if (!state) {
        // Setup ends the process when it fails, so an exit without AppState
        // means the order of start-up itself is broken.
        std::fputs("exit without AppState\n", stderr);
        std::abort();
    }
    guarded("exit_record_app_closed", [&] { record_app_closed(state->database_path); });
    guarded("exit_flush_product_events", [&] { flush_product_events_at_exit(state->database_path); });
    guarded("exit_stop_video_studio", [&] { video_studio::stop_video_studio_at_exit(state->database_path); });
    guarded("exit_wait_for_sign_in", [] {
        if (!claude_code::stop_claude_code_sign_in(std::chrono::seconds(5)))
            std::fputs("claude_code_sign_in_outlived_exit\n", stderr);
    });
    guarded("exit_quit_editor_host", [] { editor::quit_editor_host_at_exit(); });
    // What closing the editor and stopping the preview left in their slots
    // is settled by the reaping sweep below.
    guarded("exit_retain_children", [] {
        process::retain_preview_children(play::preview_child_slots());
        process::retain_editor_child(editor::editor_host_slots().editor_child);
    });
    guarded("exit_stop_native_children", [] {
        if (auto stopped = process::bounded_app_exit_cleanup(); !stopped)
            std::fprintf(stderr, "exit_native_children:%s\n", stopped.error().c_str());
    });
    guarded("exit_stop_exports", [&] { stop_exports_at_exit(*state->export_runs); });
    guarded("exit_sweep_retained_children", [] {
        if (auto swept = process::sweep_child_reaping_queue(); !swept)
            std::fprintf(stderr, "exit_retained_children:%s\n", swept.error().c_str());
    });
    guarded("exit_wait_for_playtest_sends", [] { wait_for_playtest_sends(std::chrono::seconds(8)); });
    guarded("exit_stop_ui_watch", [] { stop_ui_watch(std::chrono::milliseconds(500)); });
    guarded("exit_end_session", [] { end_session_record(); });
}

// The window goes at once; the exit sequence runs on a thread of its own
// while the loop goes on, and the run ends when the sequence is done.
void begin_exit(shell::App& app, shell::RunEvent& event) {
    g_exiting = true;
    for (const auto& label : app.window_labels()) (void)app.hide(label);
    auto thread = spawn_named_thread("zembrook-exit", [&app] {
        run_exit_sequence(app);
        app.end_run();
    });
    if (thread) {
        event.defer_exit();
        return;
    }
    // Without a thread the exit still has to happen: here, then.
    std::fprintf(stderr, "exit_thread_failed:%s\n", thread.error().c_str());
    run_exit_sequence(app);
}

}  // namespace

bool exiting() { return g_exiting; }
void set_window_away(bool away) { g_window_away = away; }
bool window_away() { return g_window_away; }


namespace {

void handle_run_event(shell::App& app, shell::RunEvent& event) {
    using shell::RunEventKind;
    // A quit (SIGTERM, Ctrl+C, the session ending) while the could-not-start
    // dialog shows: the failure is already recorded, so the start ends as
    // failed. The exit sequence would find no started program.
    if ((event.kind == RunEventKind::exit_requested || event.kind == RunEventKind::exit) && startup_failure_told())
        end_failed_start();
    switch (event.kind) {
        case RunEventKind::exit_requested: {
            ActivityMarker marker("exit_requested");
            if (lifecycle::hold_exit_for_editor_save(shell_app_handle(app), event.exit_code)) event.prevent();
            return;
        }
        case RunEventKind::close_requested: {
            ActivityMarker marker("window_close_requested");
            if (event.label == kMainLabel && close_is_held(app)) event.prevent();
            return;
        }
        case RunEventKind::focus_changed: {
            ActivityMarker marker("window_focus_changed");
            if (event.label == kMainLabel && event.focused) {
                g_window_away = false;
                lifecycle::main_window_hidden_for_editor() = false;
                lifecycle::restore_main_window_after_turn(shell_app_handle(app));
                video_studio::on_main_window_focused();
            }
            return;
        }
        case RunEventKind::destroyed: {
            ActivityMarker marker("window_destroyed");
            return;
        }
        case RunEventKind::exit: {
            ActivityMarker marker("exit");
            begin_exit(app, event);
            return;
        }
    }
}

}  // namespace

void on_run_event(shell::App& app, shell::RunEvent& event) {
    guarded("run_event", [&] { handle_run_event(app, event); });
}

void note_main_page_started() {
    ++g_page_loads;
    {
        std::lock_guard lock(g_first_load_lock);
        if (g_first_load) return;
        g_first_load = std::chrono::steady_clock::now();
    }
    g_first_load_set.notify_all();
}

std::uint64_t main_page_load_count() { return g_page_loads; }

std::optional<std::chrono::steady_clock::time_point> first_main_page_load() {
    std::lock_guard lock(g_first_load_lock);
    return g_first_load;
}

void report_startup_timing(shell::App& app) {
    report_startup_timing([&app](std::string properties) {
        auto state = managed_app_state(app);
        if (!state) return;
        // Sent as written: its members in the journal's order.
        track_desktop_event_now_in_order(state->database_path, "desktop.startup_timing", OrderedProperties{std::move(properties)});
    });
}

void report_first_paint(const std::filesystem::path& db_path) {
    if (g_first_paint_sent.exchange(true)) return;
    codec::Json properties = codec::Json::Object{};
    properties["sinceStartMs"] = ms_since_process_start();
    // The event goes into the database: never on the caller's (GTK) thread.
    // A thread that cannot start loses the event for this process.
    auto thread = spawn_named_thread("zembrook-first-paint", [db_path, properties = std::move(properties)] {
        track_desktop_event(db_path, "desktop.window_first_paint", properties);
    });
    if (!thread) std::fprintf(stderr, "desktop.window_first_paint_thread_failed:%s\n", thread.error().c_str());
}

namespace {

void handle_page_load(shell::App& app, std::string_view label, shell::PageLoad load) {
    ActivityMarker marker("page_load");
    if (label != kMainLabel) return;
    if (load == shell::PageLoad::started) {
        mark_startup_phase("main_page_started");
        note_main_page_started();
        return;
    }
    mark_startup_phase("main_page_finished");
    report_startup_timing(app);
    if (auto state = managed_app_state(app)) report_first_paint(state->database_path);
}

}  // namespace

void on_page_load(shell::App& app, std::string_view label, shell::PageLoad load) {
    guarded("page_load", [&] { handle_page_load(app, label, load); });
}

}  // namespace zembrook::app
