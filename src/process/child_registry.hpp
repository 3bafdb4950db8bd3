#pragma once
// What every supervised child relies on besides starting and stopping it:
// its start identity (which tells it apart from a later process with the
// same id, across reboots too), the process-wide set of live children, the
// queue of children given up by their owners and still to be reaped, and
// the flag the application's exit sets once.

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "process/output_reader.hpp"
#include "process/spawned_child.hpp"

namespace zembrook::process {

// "<boot id in decimal>:<start time in clock ticks>". Errors:
// "native_process_start_identity_unavailable", "..._invalid", and the boot
// identity's "native_process_boot_identity_unavailable", "..._invalid".
Result<std::string> read_process_start_identity(pid_t pid);

// The machine's 128-bit boot id in decimal; read once per run (a failure
// is kept as well).
Result<std::string> read_boot_identity();

// The parsing behind the two readers, for a given text.
Result<std::string> boot_identity_from_text(std::string_view text);
Result<std::string> start_time_from_stat(std::string_view stat_text);

// The live children: ids of supervised children between their start and
// their settlement, each with its start identity once the runner has read
// it. Only ids with a proven identity are ever signalled at exit.
void register_live_child(pid_t pid);
void prove_live_child(pid_t pid, std::string start_identity);
void unregister_live_child(pid_t pid);
std::vector<pid_t> snapshot_live_native_children();
std::map<pid_t, std::optional<std::string>> snapshot_live_native_identities();

// Children given up by their owners, with their unfinished readers. Never
// blocks beyond the lock.
struct RetainedChild {
    StartedChild child;
    std::vector<OutputReader> readers;
};
void queue_child_for_reaping(StartedChild child, std::vector<OutputReader> readers);
std::vector<RetainedChild> take_reaping_queue();
void return_to_reaping_queue(std::vector<RetainedChild> entries);
std::size_t reaping_queue_size();

// Set once when the application begins to quit; never cleared (tests that
// set it clear it with the test hook).
void mark_native_app_exit_started();
bool native_app_exit_started();
void clear_native_app_exit_started_for_tests();

}  // namespace zembrook::process
