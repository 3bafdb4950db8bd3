#include "app/run_events.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/activity_markers.hpp"
#include "app/session_records.hpp"
#include "app/setup.hpp"
#include "app/startup_marks.hpp"
#include "diagnostics/session_roll.hpp"
#include "director/startup.hpp"
#include "export/export_runs.hpp"
#include "editor/startup.hpp"
#include "video_studio/startup.hpp"
#include "diagnostics/ui_watch.hpp"
#include "playtests/playtest_startup.hpp"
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
bool close_is_held() {
    if (editor::ask_chat_move_before_close()) return true;
    // The close question while a turn runs comes with the turn engine: no
    // turn can run in this build, so nothing is guarded yet.
    return editor::hold_close_for_editor();
}

void run_exit_sequence(shell::App& app) {
    g_exiting = true;
    record_turns_at_exit();
    auto state = managed_app_state(app);
    if (!state) {
        // Setup ends the process when it fails, so an exit without AppState
        // means the order of start-up itself is broken.
        std::fputs("exit without AppState\n", stderr);
        std::abort();
    }
    record_app_closed(state->database_path);
    flush_product_events_at_exit(state->database_path);
    video_studio::stop_video_studio_at_exit(state->database_path);
    if (!wait_for_claude_code_sign_in(std::chrono::seconds(5))) std::fputs("claude_code_sign_in_outlived_exit\n", stderr);
    editor::quit_editor_host_at_exit();
    stop_exports_at_exit(*state->export_runs);
    wait_for_playtest_sends(std::chrono::seconds(8));
    stop_ui_watch(std::chrono::milliseconds(500));
    end_session_record();
}

}  // namespace

bool exiting() { return g_exiting; }
void set_window_away(bool away) { g_window_away = away; }
bool window_away() { return g_window_away; }

bool hold_exit_for_editor_save(std::optional<int>) { return false; }

void on_run_event(shell::App& app, shell::RunEvent& event) {
    using shell::RunEventKind;
    switch (event.kind) {
        case RunEventKind::exit_requested: {
            ActivityMarker marker("exit_requested");
            if (hold_exit_for_editor_save(event.exit_code)) event.prevent();
            return;
        }
        case RunEventKind::close_requested: {
            ActivityMarker marker("window_close_requested");
            if (event.label == kMainLabel && close_is_held()) event.prevent();
            return;
        }
        case RunEventKind::focus_changed: {
            ActivityMarker marker("window_focus_changed");
            if (event.label == kMainLabel && event.focused) {
                g_window_away = false;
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
            run_exit_sequence(app);
            return;
        }
    }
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
        auto value = codec::Json::parse(properties);
        if (value) track_desktop_event_now(state->database_path, "desktop.startup_timing", *value);
    });
}

void report_first_paint(const std::filesystem::path& db_path) {
    if (g_first_paint_sent.exchange(true)) return;
    codec::Json properties = codec::Json::Object{};
    properties["sinceStartMs"] = ms_since_process_start();
    track_desktop_event(db_path, "desktop.window_first_paint", properties);
}

void on_page_load(shell::App& app, std::string_view label, shell::PageLoad load) {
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

}  // namespace zembrook::app
