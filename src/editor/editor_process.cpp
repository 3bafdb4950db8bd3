#include "editor/editor_process.hpp"

#include <cstdio>

#include "process/process_group.hpp"

namespace zembrook::editor {

EditorHostSlots& editor_host_slots() {
    static EditorHostSlots slots;
    return slots;
}

bool editor_process_running() { return process::editor_child_is_running(editor_host_slots().editor_child); }

Status terminate_editor_process(process::StartedChild& child) {
    if (child.reaped()) return {};
    return process::terminate_owned_process_group(child);
}

void report_editor_host_drop(EditorProcessHolder& holder) {
    if (!holder.child_) return;
    if (auto stopped = terminate_editor_process(*holder.child_); !stopped)
        std::fprintf(stderr, "editor_host_drop_cleanup_unproven:%s\n", stopped.error().c_str());
    holder.child_.reset();
}

EditorProcessHolder::~EditorProcessHolder() { report_editor_host_drop(*this); }

void run_editor_host_waiter(process::EditorExitWatch watch) { process::watch_editor_child_exit(std::move(watch)); }

process::EditorExitWatch editor_slots_watch(pid_t pid, std::function<void(const process::EditorExitRecord&)> on_exit) {
    auto& slots = editor_host_slots();
    process::EditorExitWatch watch;
    watch.pid = pid;
    watch.slot = &slots.editor_child;
    watch.exited = &slots.exited;
    watch.stop_requested = [&slots] { return slots.stop_requested.load(); };
    watch.clear_launched_text = [&slots](pid_t ended) {
        std::lock_guard lock(slots.launched_mutex);
        if (slots.launched && slots.launched->first == ended) slots.launched.reset();
    };
    watch.record_mutex = &slots.exit_record_mutex;
    watch.record = &slots.exit_record;
    watch.on_exit = std::move(on_exit);
    return watch;
}

}  // namespace zembrook::editor
