#pragma once
// The watcher of the hosted editor's process. The editor is a long-lived
// child, not a supervised job: the editor host keeps its handle in a slot
// and starts one watcher thread for it, which notices the end however it
// comes, records it, clears the records that still name that editor, wakes
// whoever waits and calls the host's exit callback once.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "process/child_slots.hpp"

namespace zembrook::process {

struct EditorExitRecord {
    pid_t pid = 0;
    std::optional<int> exit_code;  // a normal exit's code
    bool signaled = false;
    int signal = 0;
    std::string description;  // "0", "signal: 9 (SIGKILL)", or "unknown" (no child left to watch)
    bool stop_requested = false;  // whether the program had asked the editor to stop
    friend bool operator==(const EditorExitRecord&, const EditorExitRecord&) = default;
};

// "Exited", set once, with a wait for it.
class ExitSignal {
public:
    void set();
    bool is_set() const;
    // True once set; false when `limit` passed first.
    bool wait_for(std::chrono::milliseconds limit) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool exited_ = false;
};

struct EditorExitWatch {
    pid_t pid = 0;
    ChildSlot* slot = nullptr;
    ExitSignal* exited = nullptr;
    std::function<bool()> stop_requested;            // the launch state's flag, read when the end is seen
    std::function<void(pid_t)> clear_bridge_record;  // only when the record names this id
    std::function<void(pid_t)> clear_launched_text;  // only when the record names this id
    std::mutex* record_mutex = nullptr;
    std::optional<EditorExitRecord>* record = nullptr;  // replaced by this end's record
    std::function<void(const EditorExitRecord&)> on_exit;
    std::chrono::milliseconds period{250};
};

// The record of a raw wait status (a signal in its low seven bits, else the
// code in bits 8 to 15).
EditorExitRecord editor_exit_record(pid_t pid, int wait_status, bool stop_requested);

// Runs until the editor has ended: checks the slot at once and then every
// period; a failed check is written on standard error
// ("editor_host_wait_failed:<error>") and retried.
void watch_editor_child_exit(EditorExitWatch watch);

}  // namespace zembrook::process
