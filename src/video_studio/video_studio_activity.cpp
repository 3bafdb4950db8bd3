#include "video_studio/video_studio_activity.hpp"

#include <mutex>

namespace zembrook {
namespace {

std::mutex runs_lock;  // guards unfinished_runs
std::set<std::string>& unfinished_runs() {
    static std::set<std::string> runs;
    return runs;
}

std::mutex outputs_lock;  // guards open_outputs
std::set<std::filesystem::path>& open_outputs() {
    static std::set<std::filesystem::path> outputs;
    return outputs;
}

}  // namespace

void video_studio_run_started(const std::string& run_id) {
    std::lock_guard lock(runs_lock);
    unfinished_runs().insert(run_id);
}

void video_studio_run_finished(const std::string& run_id) {
    std::lock_guard lock(runs_lock);
    unfinished_runs().erase(run_id);
}

void video_studio_output_opened(const std::filesystem::path& file) {
    std::lock_guard lock(outputs_lock);
    open_outputs().insert(file);
}

void video_studio_output_closed(const std::filesystem::path& file) {
    std::lock_guard lock(outputs_lock);
    open_outputs().erase(file);
}

bool is_video_studio_busy() {
    {
        std::lock_guard lock(runs_lock);
        if (!unfinished_runs().empty()) return true;
    }
    std::lock_guard lock(outputs_lock);
    return !open_outputs().empty();
}

std::set<std::filesystem::path> video_studio_open_outputs() {
    std::lock_guard lock(outputs_lock);
    return open_outputs();
}

}  // namespace zembrook
