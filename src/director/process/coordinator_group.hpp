#pragma once
// Listing and stopping a coordinator's process group, and the bounded runner
// of the warm-up commands. `/usr/bin/pgrep` and `/bin/kill` start through the
// runner's spawn primitive, each leading a group of its own; a pgrep that
// cannot be reaped in time goes to the runner's reaping queue (the
// supervisor's list of children still to be reaped), so no caller blocks on
// it. No signal goes to a group before it is proven the coordinator's or
// the coordinator is known to have exited.

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/result.hpp"
#include "director/process/coordinator_child.hpp"
#include "director/process/coordinator_limits.hpp"
#include "director/process/launch_environment.hpp"

namespace zembrook::director {

// The live members `pgrep -g <group>` prints, in its order, without those
// that have already ended (zombies, as the runner counts them); empty when
// it exits 1 with nothing printed. Errors begin
// "local_director_process_group_query_".
Result<std::vector<pid_t>> query_coordinator_group(pid_t group, const CoordinatorLimits& limits = {});

// The members out of pgrep's output (exit 0): each line a decimal id; an
// empty line, another text or no line at all is
// "local_director_process_group_query_invalid".
Result<std::vector<pid_t>> parse_group_listing(std::string_view output);

// TERM, then KILL, each followed by a bounded wait, until the group is
// empty; nothing is signalled while the coordinator runs and its group
// cannot be shown to be the one it started.
Status stop_coordinator_group(pid_t group, const SharedCoordinatorChild& child);

// "[4242, 4250]".
std::string format_member_list(const std::vector<pid_t>& members);

// Runs the command with the extra arguments, every standard stream on the
// null device, niceness raised by 10, for at most two minutes; its whole
// group is stopped on a time-out. Errors: "spawn_failed:<kind>",
// "wait_failed:<kind>", "exit_signal", "exit_<n>", "timed_out".
Status run_quiet_command(const CoordinatorCommand& command, const std::vector<std::string>& extra,
                         const CoordinatorLimits& limits = {});

}  // namespace zembrook::director
