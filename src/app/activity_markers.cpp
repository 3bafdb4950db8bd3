#include "app/activity_markers.hpp"

#include <mutex>
#include <utility>

namespace zembrook::app {
namespace {

thread_local bool t_ui_thread = false;
std::mutex g_current_lock;  // guards g_current; taken before g_last when both are held
std::optional<Activity> g_current;
std::mutex g_last_lock;  // guards g_last
std::optional<Activity> g_last;

}  // namespace

void mark_ui_thread() { t_ui_thread = true; }
bool on_ui_thread() { return t_ui_thread; }

ActivityMarker::ActivityMarker(std::string_view label) {
    if (!t_ui_thread) return;
    active_ = true;
    std::lock_guard lock(g_current_lock);
    outer_ = std::exchange(g_current, Activity{label, std::chrono::steady_clock::now()});
}

ActivityMarker::~ActivityMarker() {
    if (!active_) return;
    std::optional<Activity> taken;
    {
        std::lock_guard lock(g_current_lock);
        taken = std::exchange(g_current, outer_);
    }
    if (taken) {
        std::lock_guard lock(g_last_lock);
        g_last = Activity{taken->label, std::chrono::steady_clock::now()};
    }
}

std::optional<Activity> current_activity() {
    std::lock_guard lock(g_current_lock);
    return g_current;
}

std::optional<Activity> last_finished_activity() {
    std::lock_guard lock(g_last_lock);
    return g_last;
}

}  // namespace zembrook::app
