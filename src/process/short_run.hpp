#pragma once
// A short run of an open executable that answers on standard output (an
// engine's "--version"): the file the caller checked is the file started,
// its output is read while it runs and capped, and its whole group is killed
// when it ends, overruns its time or floods, so no descendant outlives the
// call. Waits are on the child's process descriptor and its pipe, not on a
// fixed sleep, so a run costs little more than the child itself.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace zembrook::process {

struct ShortRunLimits {
    std::chrono::milliseconds time_limit{15000};
    std::size_t output_cap = 64 * 1024;  // bytes of standard output kept
};

enum class ShortRunEnd {
    exited,       // ended on its own; `wait_status` holds how
    timed_out,    // still running at the limit: killed
    flooded,      // wrote more than the cap: killed
    app_exiting,  // the application began to quit: killed
};

struct ShortRunOutcome {
    ShortRunEnd end = ShortRunEnd::exited;
    std::string output;   // standard output as read, at most the cap
    int wait_status = 0;  // raw, when reaped
};

// Starts `program_fd` (open for reading, a regular file the caller checked)
// with `argv` (argument 0 is the name the child sees), standard input and
// error on the null device, the process's environment and working folder.
// Fails only when the start itself fails, with the system's error text.
Result<ShortRunOutcome> run_short_held_executable(int program_fd, const std::vector<std::string>& argv,
                                                  const ShortRunLimits& limits);

}  // namespace zembrook::process
