#pragma once
// What the UI thread is doing now and what it last finished, for the stall
// report of the UI watch. Markers are taken only on the UI thread; elsewhere
// they record nothing.

#include <chrono>
#include <optional>
#include <string_view>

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

}  // namespace zembrook::app
