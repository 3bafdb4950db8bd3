#pragma once
// The loop that watches one running coordinator from its request (or, for a
// coordinator that ended before it, one drain round) to its end: it takes the
// lines the output reader collected (at most 4096 a round), reads each as an
// envelope and hands it to the turn's session, stores the streamed reply and
// tells the page at most every 250 ms, watches for a cancel, a reader error,
// an invalid line that is not followed by an exit, and the deadline, and,
// once the coordinator has exited, stops its group, applies what is still
// queued, drains its error output and settles the session. It polls every
// 25 ms and never blocks on the child.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "director/io/turn_operation.hpp"
#include "director/io/turn_session.hpp"
#include "director/process/coordinator_child.hpp"
#include "director/process/end_classification.hpp"
#include "director/process/spawn_proof.hpp"
#include "director/process/supervisor_state.hpp"

namespace zembrook::director {

struct SessionLoopInput {
    SupervisorState* supervisor = nullptr;
    SharedCoordinatorChild child;
    SteadyTime deadline;
    std::optional<TurnOperationHandle> operation;
    std::string chat_id;
    std::string operation_id;
    CoordinatorSession* session = nullptr;  // only for turns with an operation
    std::filesystem::path database_path;    // product events
    std::filesystem::path support_folder;
    std::optional<JobRootCleanup> job_root;
    bool request_written = true;            // false: drain mode after an early exit
    // Tells the page the chat changed ("desktop:turn_streamed"); the
    // director's notifier when unset.
    std::function<void(const std::string& chat_id)> turn_streamed;
};

struct SessionExit {
    Result<std::string> response;  // the result text, or the response's failure
    std::optional<std::string> stderr_text;
    int exit_status = 0;
};

struct SessionOutcome {
    std::optional<std::string> failure;  // set, or `exit` is
    std::optional<SessionExit> exit;
};

SessionOutcome run_coordinator_session(SessionLoopInput input);

}  // namespace zembrook::director
