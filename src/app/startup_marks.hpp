#pragma once
// Start-up phase marks: named moments of the start-up, written to standard
// error as they happen and kept in one process-wide journal, sent once as the
// timing event when the main page has loaded and the start-up clean-up is over.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zembrook::app {

struct StartupPhaseMark {
    std::string name;
    std::uint64_t elapsed_ms = 0;
};

// The monotonic instant of the process start (the first time anything asks).
std::chrono::steady_clock::time_point process_start_instant();
std::uint64_t ms_since_process_start();

// Writes "startup_phase:<name>:<elapsed>:<wall>" to standard error and
// appends the mark to the journal. Any thread.
void mark_startup_phase(std::string_view name);

// The journal's marks, in order of marking.
std::vector<StartupPhaseMark> startup_phase_marks();

// "setup_started" -> "setupStartedMs": every "_" dropped and the next
// character upper-cased.
std::string startup_mark_member(std::string_view name);

// The timing event's properties: one member per mark, in journal order; a
// later mark of the same name replaces the earlier value. JSON text.
std::string startup_timing_properties(const std::vector<StartupPhaseMark>& marks);

// The start-up clean-up flag: true while the clean-up thread runs.
void set_startup_cleanup_running(bool running);
bool startup_cleanup_running();
// Blocks while the clean-up runs; marks "startup_cleanup_waited_on" when it
// had to wait. Returns whether it waited.
bool wait_for_startup_cleanup();

// Sends the timing event once, when the main page has finished loading and
// the clean-up is over; whichever of the two callers comes last sends.
// `send` gets the properties and runs on a thread of its own.
void report_startup_timing(const std::function<void(std::string properties)>& send);

}  // namespace zembrook::app
