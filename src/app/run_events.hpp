#pragma once
// What the shell's event loop reports after setup: run events (exit asked
// for, exit, a window asked to close, destroyed or focused) and the page
// loads of the web views. The handler decides whether an exit or a close may
// go ahead and, on the final exit, shuts the background work down in order.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace zembrook::shell {
class App;
struct RunEvent;
enum class PageLoad;
}  // namespace zembrook::shell

namespace zembrook::app {

// The shell's handlers; nothing they throw unwinds through GTK. On exit the
// windows hide at once and the exit sequence runs on the "zembrook-exit"
// thread while the loop goes on; the run ends when the sequence is done.
void on_run_event(shell::App& app, shell::RunEvent& event);
void on_page_load(shell::App& app, std::string_view label, shell::PageLoad load);

// Sends the start-up timing once (see startup_marks.hpp) with the database
// path AppState holds; nothing while AppState is not managed yet.
void report_startup_timing(shell::App& app);

// "desktop.window_first_paint" with the time since the process started,
// once, recorded on a thread of its own.
void report_first_paint(const std::filesystem::path& db_path);

// The main page started loading: one more load, and the first load's instant.
void note_main_page_started();
std::uint64_t main_page_load_count();
std::optional<std::chrono::steady_clock::time_point> first_main_page_load();

// Set when the exit sequence begins; background loops stop when they see it.
bool exiting();

// Set by the editor host when it puts the main window out of the way;
// cleared when the main window gains focus.
void set_window_away(bool away);
bool window_away();

}  // namespace zembrook::app
