#include "app/activity_markers.hpp"

#include <cstdio>
#include <mutex>
#include <utility>

#include "app/app_events.hpp"
#include "base/named_thread.hpp"
#include "base/utf8.hpp"
#include "diagnostics/ui_watch.hpp"
#include "shell/shell.hpp"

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

namespace {

std::optional<std::uint64_t> age_ms(const std::optional<Activity>& activity) {
    if (!activity) return std::nullopt;
    auto age = std::chrono::steady_clock::now() - activity->at;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(age).count());
}

}  // namespace

void spawn_ui_watch_thread(shell::App& app, const std::filesystem::path& data_folder) {
    UiWatchHooks hooks;
    hooks.post_to_ui = [&app](std::function<void()> work) { app.post_to_main(std::move(work)); };
    hooks.activities = [] {
        auto current = current_activity();
        auto last = last_finished_activity();
        return UiActivities{current ? std::string(current->label) : std::string(), age_ms(current),
                            last ? std::string(last->label) : std::string(), age_ms(last)};
    };
    auto thread = spawn_named_thread("zembrook-ui-watch", [hooks = std::move(hooks), data_folder]() mutable {
        run_ui_watch(std::move(hooks), data_folder);
    });
    if (!thread) std::fprintf(stderr, "ui_watch_unstarted:%s\n", thread.error().c_str());
}

namespace {

AgentBurstPayload agent_burst_record(const AgentBurstSummary& summary) {
    const std::string& folder = summary.folder.native();
    return AgentBurstPayload{summary.chat_id, utf8_lossy(folder) == folder ? std::optional(folder) : std::nullopt,
                             summary.changed_files};
}

}  // namespace

std::string agent_burst_payload(const AgentBurstSummary& summary) { return codec::write(agent_burst_record(summary)); }

void report_agent_burst(const AgentBurstSummary& summary) {
    const AgentBurstPayload payload = agent_burst_record(summary);
    ipc::emit(kAgentBurstEndedEvent, payload);
    if (summary.changed_files == 0) return;
    ipc::emit(kAgentWorkLandedEvent, payload);
}

}  // namespace zembrook::app
