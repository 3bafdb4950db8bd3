#pragma once
// Between a coordinator's spawn and its request: proving the started process
// runs the very file meant, reporting the lookups that failed without
// stopping the turn, and settling a coordinator whose launch failed after
// the spawn so nothing of it is left behind.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "director/process/supervisor_state.hpp"
#include "director/turn/director_failure.hpp"
#include "runtime/pinned_godot.hpp"

namespace zembrook::director {

DirectorFailure make_director_failure(std::string_view code);
std::string make_install_incomplete_error(std::string error);

// Logs "director_turn_setup_failed:<part>" and records
// "desktop.turn_setup_failed" with the reason and {"part"}.
void report_turn_setup_failure(const std::filesystem::path& database_path, std::string_view part,
                               std::string_view error);

// The turn's Godot editor, or none after a setup-failure report with the
// part "godot_editor" (the turn goes on without one). Least form today: the
// person's own engine choice for the project is not looked up yet, so the
// pinned Godot below the resources folder is always the one resolved.
std::shared_ptr<const PinnedGodot> resolve_turn_godot_editor(const std::filesystem::path& resources_folder,
                                                             const std::filesystem::path& project_folder,
                                                             const std::filesystem::path& database_path);

// Proven when /proc/<pid>/exe names the canonical expected path, or when
// both name the same device and inode. Errors:
// "local_director_spawned_executable_query_failed",
// "local_director_spawned_executable_identity_mismatch". A process the
// system does not name at all is logged and counted as proven.
Status prove_spawned_executable(pid_t pid, const std::filesystem::path& expected);

// What a failed launch's clean-up needs: the operation's job root and the
// folders its journal is found from.
struct JobRootCleanup {
    std::filesystem::path job_root;
    std::filesystem::path data_folder;
    std::filesystem::path support_folder;
};

// Removes an operation's job root once its group is proven empty: through
// its journal when it has one (the journal is settled), without one as it
// stands. "local_director_operation_job_root_cleanup_failed" when it stays.
Status cleanup_operation_job_root(const JobRootCleanup& cleanup);

// Settles the coordinator registered under the pid (its group stopped, the
// session forgotten) and, with a job root, removes that root when a
// coordinator was registered. Answers the failure text with what went
// wrong appended.
std::string settle_failed_launch(SupervisorState& state, pid_t pid, std::string failure,
                                 const std::optional<JobRootCleanup>& cleanup);

}  // namespace zembrook::director
