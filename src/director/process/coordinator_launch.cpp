#include "director/process/coordinator_launch.hpp"

namespace zembrook::director {

Result<SharedCoordinatorChild> launch_coordinator(SupervisorState& supervisor, const CoordinatorLaunch& launch) {
    auto started = TRY(spawn_coordinator(launch.command));
    SharedCoordinatorChild child = make_coordinator_child(std::move(started), launch.limits);
    register_supervised_session(supervisor, child, launch.session_name);
    auto give_up = [&](std::string failure) -> Result<SharedCoordinatorChild> {
        return fail(settle_failed_launch(supervisor, child->pid, std::move(failure), launch.job_root));
    };
    if (auto proven = prove_spawned_executable(child->pid, launch.expected_exe); !proven) return give_up(proven.error());
    if (auto readers = start_coordinator_readers(child); !readers) return give_up(readers.error());
    return child;
}

}  // namespace zembrook::director
