#pragma once
// What the UI thread is doing now and what it last finished, for the stall
// report of the UI watch. Markers are taken only on the UI thread; elsewhere
// they record nothing.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zembrook::shell {
class App;
}

namespace zembrook::app {

struct Activity {
    std::string_view label;  // static text
    std::chrono::steady_clock::time_point at;
};

// Marks the calling thread as the UI thread (once, by the setup hook).
void mark_ui_thread();
bool on_ui_thread();

// Brackets UI-thread work; nested markers restore the outer activity.
class ActivityMarker {
public:
    explicit ActivityMarker(std::string_view label);  // label must be static text
    ~ActivityMarker();
    ActivityMarker(const ActivityMarker&) = delete;
    ActivityMarker& operator=(const ActivityMarker&) = delete;

private:
    bool active_ = false;
    std::optional<Activity> outer_;
};

std::optional<Activity> current_activity();
std::optional<Activity> last_finished_activity();

// Starts "zembrook-ui-watch" over the shell's main thread; a thread that
// cannot start is reported on standard error ("ui_watch_unstarted:").
void spawn_ui_watch_thread(shell::App& app, const std::filesystem::path& data_folder);

// The end of an outside agent's burst of work on a game, told to the page as
// "desktop_agent_burst_ended" and, when files changed, "desktop_agent_work_landed"
// (app_events.hpp).
struct AgentBurstSummary {
    std::string chat_id;
    std::filesystem::path folder;
    std::uint64_t changed_files = 0;
};
void report_agent_burst(const AgentBurstSummary& summary);
// The events' payload: {"chat", "folderPath" (null when not UTF-8), "changedFiles"}.
std::string agent_burst_payload(const AgentBurstSummary& summary);

}  // namespace zembrook::app
