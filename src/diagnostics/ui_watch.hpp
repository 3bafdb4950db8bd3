#pragma once
// The UI watch ("zembrook-ui-watch"): pings the UI thread and, when it stops
// answering, writes a stall report naming what it was doing; when it answers
// again, the report says how long the stall lasted. At a normal end the
// report goes, so one found at the next start means the session ended stuck.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zembrook {

struct UiActivities {
    std::string current;  // empty: none
    std::optional<std::uint64_t> current_age_ms;
    std::string last_finished;
    std::optional<std::uint64_t> last_finished_age_ms;
};

struct UiWatchHooks {
    std::function<void(std::function<void()>)> post_to_ui;
    std::function<UiActivities()> activities;
    std::chrono::milliseconds ping_every{2000};
    std::chrono::milliseconds stall_after{15000};
};

// The thread's body; returns once stop_ui_watch was called.
void run_ui_watch(UiWatchHooks hooks, const std::filesystem::path& data_folder);

// Ends the watch and waits up to `limit` for it to remove its report.
void stop_ui_watch(std::chrono::milliseconds limit);

}  // namespace zembrook
