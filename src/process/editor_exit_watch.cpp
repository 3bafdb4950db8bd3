#include "process/editor_exit_watch.hpp"

#include <cstdio>
#include <thread>

#include "base/os_error.hpp"

namespace zembrook::process {

void ExitSignal::set() {
    {
        std::lock_guard lock(mutex_);
        exited_ = true;
    }
    changed_.notify_all();
}

bool ExitSignal::is_set() const {
    std::lock_guard lock(mutex_);
    return exited_;
}

bool ExitSignal::wait_for(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return exited_; });
}

EditorExitRecord editor_exit_record(pid_t pid, int wait_status, bool stop_requested) {
    EditorExitRecord record;
    record.pid = pid;
    record.stop_requested = stop_requested;
    if ((wait_status & 0x7f) != 0) {
        record.signaled = true;
        record.signal = wait_status & 0x7f;
        record.description = exit_status_text(wait_status);
    } else {
        record.exit_code = (wait_status >> 8) & 0xff;
        record.description = std::to_string(*record.exit_code);
    }
    return record;
}

void watch_editor_child_exit(EditorExitWatch watch) {
    std::optional<int> status;
    while (true) {
        {
            std::lock_guard lock(watch.slot->mutex);
            if (!watch.slot->child) break;  // taken by the host: the end is unknown
            auto polled = poll_child_exit(*watch.slot->child);
            if (!polled) {
                std::fprintf(stderr, "editor_host_wait_failed:%s\n", polled.error().c_str());
            } else if (polled->has_value()) {
                status = **polled;
                // Its pipe ends go with the handle.
                watch.slot->child.reset();
                break;
            }
        }
        std::this_thread::sleep_for(watch.period);
    }
    if (watch.clear_bridge_record) watch.clear_bridge_record(watch.pid);
    if (watch.clear_launched_text) watch.clear_launched_text(watch.pid);
    bool stop_requested = watch.stop_requested && watch.stop_requested();
    EditorExitRecord record;
    if (status) {
        record = editor_exit_record(watch.pid, *status, stop_requested);
    } else {
        record.pid = watch.pid;
        record.description = "unknown";
        record.stop_requested = stop_requested;
    }
    if (watch.record != nullptr && watch.record_mutex != nullptr) {
        std::lock_guard lock(*watch.record_mutex);
        *watch.record = record;
    }
    if (watch.exited != nullptr) watch.exited->set();
    if (watch.on_exit) watch.on_exit(record);
}

}  // namespace zembrook::process
