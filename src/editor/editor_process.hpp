#pragma once
// The hosted editor's process as the editor host keeps it, in its least
// form: the slots exist and the exit guard, the exit sequence and the
// watcher work on them, but nothing launches an editor in this build yet,
// so the editor child slot stays empty and every answer is "no editor".
//
// The editor host's slots: the editor's child, the launched editor's id
// with the text registered for it, whether the program asked the editor to
// stop, the latest exit record and the "exited" signal.

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/result.hpp"
#include "process/child_slots.hpp"
#include "process/editor_exit_watch.hpp"

namespace zembrook::editor {

struct EditorHostSlots {
    process::ChildSlot editor_child;
    std::mutex launched_mutex;
    std::optional<std::pair<pid_t, std::string>> launched;  // the id and the project text registered for it
    std::atomic<bool> stop_requested{false};
    std::mutex exit_record_mutex;
    std::optional<process::EditorExitRecord> exit_record;
    process::ExitSignal exited;
};

// The process-wide slots.
EditorHostSlots& editor_host_slots();

// Whether the editor process still runs (a busy slot counts as running).
bool editor_process_running();

// Stops a held editor process and everything in its group; nothing to do
// for an editor that already ended. The group stop's errors.
Status terminate_editor_process(process::StartedChild& child);

// A holder of the editor process: releasing it stops the process, and a
// stop that cannot be proven leaves "editor_host_drop_cleanup_unproven:<error>"
// on standard error (release never fails).
class EditorProcessHolder {
public:
    explicit EditorProcessHolder(process::StartedChild child) : child_(std::move(child)) {}
    // A moved-from holder holds nothing, so only one release stops the editor.
    EditorProcessHolder(EditorProcessHolder&& other) noexcept : child_(std::exchange(other.child_, std::nullopt)) {}
    EditorProcessHolder& operator=(EditorProcessHolder&&) = delete;
    ~EditorProcessHolder();

    pid_t pid() const { return child_ ? child_->pid() : 0; }

private:
    friend void report_editor_host_drop(EditorProcessHolder& holder);
    std::optional<process::StartedChild> child_;
};

// What releasing a holder does; consumes its child.
void report_editor_host_drop(EditorProcessHolder& holder);

// The body of the blocking task the editor host starts for each editor
// child: the exit watcher with the captured arguments.
void run_editor_host_waiter(process::EditorExitWatch watch);

// The watch of the slots' editor child `pid`: the slots' records, cleared
// only when they still name `pid`. The bridge's record of the editor has no
// editor to name yet, so `clear_bridge_record` is left to the caller.
process::EditorExitWatch editor_slots_watch(pid_t pid, std::function<void(const process::EditorExitRecord&)> on_exit);

}  // namespace zembrook::editor
