#include "editor/opening_marker.hpp"

#include <condition_variable>
#include <mutex>

namespace zembrook::editor {
namespace {

std::mutex g_marker_lock;  // guards g_opening
std::condition_variable g_marker_changed;
std::optional<std::filesystem::path> g_opening;

}  // namespace

void mark_editor_opening(const std::filesystem::path& project) {
    {
        std::lock_guard lock(g_marker_lock);
        g_opening = project;
    }
    g_marker_changed.notify_all();
}

void clear_editor_opening() {
    {
        std::lock_guard lock(g_marker_lock);
        g_opening.reset();
    }
    g_marker_changed.notify_all();
}

std::chrono::milliseconds wait_while_editor_opening(const std::filesystem::path& project,
                                                    std::chrono::milliseconds limit,
                                                    const std::function<bool()>& cancelled,
                                                    std::chrono::milliseconds poll) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::unique_lock lock(g_marker_lock);
    while (g_opening && g_opening->lexically_normal() == project.lexically_normal() && Clock::now() - start < limit) {
        // The cancel query is the caller's: asked without the marker's lock.
        lock.unlock();
        const bool stop = cancelled && cancelled();
        lock.lock();
        if (stop) break;
        g_marker_changed.wait_for(lock, poll);
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

}  // namespace zembrook::editor
