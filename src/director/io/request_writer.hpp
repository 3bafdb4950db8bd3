#pragma once
// The coordinator's one request: written on a writer thread of its own while
// the turn's thread watches for the writer's end, the coordinator's exit and
// a cancel, for at most a minute. The request carries the turn's tokens: it
// is never logged, and its whole buffer is zeroed before it is freed, on
// every path. A failed write is told with what became of the coordinator and
// what its error output said.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "director/io/turn_operation.hpp"
#include "director/process/coordinator_child.hpp"

namespace zembrook::director {

// Zeroes the whole allocation of a text (its capacity, not only its size).
void wipe_text(std::string& text);

// Takes the child's standard input, writes the request on the thread
// "zembrook-coordinator-in", then closes it. Errors:
// "local_director_stdin_missing", "local_director_cancelled",
// "local_director_wait_failed:…", "local_director_write_timed_out:…", the
// writer's own, each but the first two followed by " coordinator=…".
Status write_coordinator_request(const SharedCoordinatorChild& child, std::string request,
                                 const TurnOperationHandle* turn);

// The writer's one outcome (success when someone collected it already).
// Takes the child's lock for up to about four seconds.
Status collect_stdin_writer_result(const SharedCoordinatorChild& child);

// The outputs of the pipe readers that delivered within the limit, in list
// order, or their errors joined by ";". Readers that did not finish stay
// in the list. The caller holds the child's lock.
Result<std::vector<std::string>> drain_director_pipe(std::vector<process::OutputReader>& readers,
                                                     std::chrono::milliseconds limit);

// " cause=<code>" and " stderr=<summary>" parts, from the error output.
std::optional<std::string> stderr_cause(std::string_view bytes);
std::string stderr_summary(std::string_view bytes);

}  // namespace zembrook::director
