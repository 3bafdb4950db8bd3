#pragma once
// The start of a coordinator, from its prepared command to a registered
// child record whose readers run: spawn, record, register with the
// supervisor, prove the executable, start the readers. A launch that fails
// after the spawn settles the coordinator (its group stopped, the session
// forgotten) before it answers, so nothing of it is left.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "director/process/coordinator_child.hpp"
#include "director/process/launch_environment.hpp"
#include "director/process/spawn_proof.hpp"
#include "director/process/supervisor_state.hpp"

namespace zembrook::director {

struct CoordinatorLaunch {
    CoordinatorCommand command;          // the environment already applied
    std::filesystem::path expected_exe;  // what /proc/<pid>/exe must name
    std::string session_name;
    CoordinatorLimits limits;
    std::optional<JobRootCleanup> job_root;
};

// The running, registered coordinator, or the failure text.
Result<SharedCoordinatorChild> launch_coordinator(SupervisorState& supervisor, const CoordinatorLaunch& launch);

}  // namespace zembrook::director
