#include "diagnostics/ui_watch.hpp"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "account/ui_stall_record.hpp"

namespace zembrook {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_watch_lock;  // guards g_stop and g_running
std::condition_variable g_changed;
bool g_stop = false;
bool g_running = false;

std::uint64_t ms(Clock::duration d) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

}  // namespace

void run_ui_watch(UiWatchHooks hooks, const std::filesystem::path& data_folder) {
    {
        std::lock_guard lock(g_watch_lock);
        if (g_stop) return;
        g_running = true;
    }
    // Written by the UI thread when it runs a ping; read here.
    auto answered = std::make_shared<std::atomic<Clock::rep>>(Clock::now().time_since_epoch().count());
    // A flag and a time rather than an optional, which GCC took for read
    // before it was set.
    bool stalled = false;
    Clock::time_point stalled_since{};
    auto report = [&](bool recovered, Clock::duration stalled) {
        UiActivities now = hooks.activities ? hooks.activities() : UiActivities{};
        record_ui_stall(data_folder, {recovered, ms(stalled), now.current, now.current_age_ms, now.last_finished,
                                      now.last_finished_age_ms});
    };
    std::unique_lock lock(g_watch_lock);
    while (!g_stop) {
        lock.unlock();
        hooks.post_to_ui([answered] { answered->store(Clock::now().time_since_epoch().count()); });
        lock.lock();
        if (g_changed.wait_for(lock, hooks.ping_every, [] { return g_stop; })) break;
        lock.unlock();
        auto last_answer = Clock::time_point(Clock::duration(answered->load()));
        auto silent = Clock::now() - last_answer;
        if (!stalled && silent >= hooks.stall_after) {
            stalled = true;
            stalled_since = last_answer;
            report(false, silent);
        } else if (stalled && silent < hooks.stall_after) {
            report(true, last_answer - stalled_since);
            stalled = false;
        }
        lock.lock();
    }
    lock.unlock();
    std::error_code ec;
    std::filesystem::remove(data_folder / kUiStallFile, ec);
    lock.lock();
    g_running = false;
    g_changed.notify_all();
}

void stop_ui_watch(std::chrono::milliseconds limit) {
    std::unique_lock lock(g_watch_lock);
    g_stop = true;
    g_changed.notify_all();
    g_changed.wait_for(lock, limit, [] { return !g_running; });
}

}  // namespace zembrook
