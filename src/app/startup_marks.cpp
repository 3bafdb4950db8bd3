#include "app/startup_marks.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <algorithm>

#include "base/named_thread.hpp"
#include "codec/json.hpp"

namespace zembrook::app {
namespace {

std::mutex g_journal_lock;  // guards g_journal
std::vector<StartupPhaseMark> g_journal;

std::mutex g_cleanup_lock;  // guards g_cleanup_running
std::condition_variable g_cleanup_done;
bool g_cleanup_running = false;

std::atomic<bool> g_timing_sent{false};

}  // namespace

std::chrono::steady_clock::time_point process_start_instant() {
    static const auto start = std::chrono::steady_clock::now();
    return start;
}

std::uint64_t ms_since_process_start() {
    auto elapsed = std::chrono::steady_clock::now() - process_start_instant();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

void mark_startup_phase(std::string_view name) {
    std::uint64_t elapsed = ms_since_process_start();
    auto wall_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    std::uint64_t wall = wall_ms < 0 ? 0 : static_cast<std::uint64_t>(wall_ms);
    std::string line = "startup_phase:" + std::string(name) + ":" + std::to_string(elapsed) + ":" +
                       std::to_string(wall) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::lock_guard lock(g_journal_lock);
    g_journal.push_back({std::string(name), elapsed});
}

std::vector<StartupPhaseMark> startup_phase_marks() {
    std::lock_guard lock(g_journal_lock);
    return g_journal;
}

std::string startup_mark_member(std::string_view name) {
    std::string out;
    bool upper = false;
    for (char c : name) {
        if (c == '_') {
            upper = true;
            continue;
        }
        out.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        upper = false;
    }
    return out + "Ms";
}

std::string startup_timing_properties(const std::vector<StartupPhaseMark>& marks) {
    // Journal order, with a repeated name keeping its first place.
    std::vector<std::pair<std::string, std::uint64_t>> members;
    for (const auto& mark : marks) {
        auto key = startup_mark_member(mark.name);
        auto it = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == key; });
        if (it != members.end()) it->second = mark.elapsed_ms;
        else members.emplace_back(std::move(key), mark.elapsed_ms);
    }
    std::string out = "{";
    for (const auto& [key, value] : members) {
        if (out.size() > 1) out += ",";
        out += codec::Json(key).dump() + ":" + std::to_string(value);
    }
    return out + "}";
}

void set_startup_cleanup_running(bool running) {
    {
        std::lock_guard lock(g_cleanup_lock);
        g_cleanup_running = running;
    }
    if (!running) g_cleanup_done.notify_all();
}

bool startup_cleanup_running() {
    std::lock_guard lock(g_cleanup_lock);
    return g_cleanup_running;
}

bool wait_for_startup_cleanup() {
    bool waited = false;
    {
        std::unique_lock lock(g_cleanup_lock);
        while (g_cleanup_running) {
            waited = true;
            g_cleanup_done.wait(lock);
        }
    }
    if (waited) mark_startup_phase("startup_cleanup_waited_on");
    return waited;
}

void report_startup_timing(const std::function<void(std::string properties)>& send) {
    if (startup_cleanup_running()) return;
    auto marks = startup_phase_marks();
    bool finished = std::any_of(marks.begin(), marks.end(),
                                [](const StartupPhaseMark& m) { return m.name == "main_page_finished"; });
    if (!finished) return;
    if (g_timing_sent.exchange(true)) return;
    std::string properties = startup_timing_properties(marks);
    // The send waits on the network: never on the caller's thread. A thread
    // that cannot start loses the event for this process.
    (void)spawn_named_thread("zembrook-startup-timing", [send, properties = std::move(properties)] { send(properties); });
}

}  // namespace zembrook::app
