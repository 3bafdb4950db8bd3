#pragma once
// The supervised runner: every short Godot or tool job the program runs for
// its own purposes goes through run_supervised_godot_job (the name says
// Godot; dotnet and other tools use its direct mode). The child starts as the
// leader of a new process group; in the gated mode it waits in "/bin/sh" on
// a pipe (descriptor 3) until the runner has recorded its id, read its start
// identity, run the job's ownership step and re-checked the engine, and
// only then is released with "G\n"; afterwards the runner proves through
// /proc/<pid>/exe that it runs the engine. The runner polls every 25 ms,
// stops the whole group at a stop, a time-out or a failure, reads output on
// two threads (8 MiB each) and checks after a normal exit that nothing of
// the group survived. Every error text begins with the job's label.
//
// The direct mode starts the job's program as it is (its own group, no gate,
// no engine proof): for dotnet and other tools that are not the engine.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "process/child_command.hpp"
#include "process/engine_identity.hpp"

namespace zembrook::process {

enum class StartMode { gated, direct };
enum class EnvironmentForm { inheriting, hermetic };

// A stop check: nullopt to go on, or a stop text that ends the run.
using StopCheck = std::function<std::optional<std::string>()>;
// Runs while the child is held at the gate, with its id and start identity.
using OwnershipStep = std::function<Status(pid_t, const std::string&)>;

struct SupervisedJob {
    ChildCommand command;
    std::string label;
    StartMode mode = StartMode::gated;
    EnvironmentForm environment = EnvironmentForm::inheriting;
    int working_folder_fd = -1;      // gated: required; direct: -1 keeps ours
    StopCheck stop_check;            // optional
    OwnershipStep ownership_step;    // optional
    std::optional<EngineExpectation> engine;  // re-checked before release, proven after
    // The hard deadline: the default rule, raised to the job's own limit
    // when that is longer (a job that declares 240 s is not cut at 120 s).
    std::optional<std::uint32_t> own_limit_seconds;
    std::optional<std::uint32_t> deadline_seconds_override;  // replaces the rule entirely (tests, tools)
    bool timeout_excerpt = false;
    std::size_t output_cap_bytes = 8 * 1024 * 1024;  // per stream
};

struct SupervisedJobOutput {
    std::string stdout_bytes;
    std::string stderr_bytes;
    int status = 0;  // raw wait status; judging the exit code is the job's business
    pid_t pid = 0;
};

Result<SupervisedJobOutput> run_supervised_godot_job(SupervisedJob job);

// 1800 s for a label ending "_import" or an "--import"/"--export-..."
// argument before the first "--" or "++"; otherwise 120 s.
std::uint32_t job_deadline_seconds(std::string_view label, const std::vector<std::string>& args);

// The job's hard deadline: the override, else the default rule raised to
// the job's own limit.
std::uint32_t hard_deadline_seconds(const SupervisedJob& job);

// The poll loop's deadline, moved later by any gap between two checks of
// more than 5 s (the program was stopped or starved, not the job slow).
struct DeadlineState {
    std::chrono::steady_clock::time_point deadline;
    std::chrono::steady_clock::time_point previous_check;
};
bool job_deadline_passed(DeadlineState& state, std::chrono::steady_clock::time_point now);

// The last 20 non-blank lines of stderr, then of stdout, each trimmed and
// cut to 400 characters; nullopt when there is none.
std::optional<std::string> timeout_output_excerpt(std::string_view stdout_bytes, std::string_view stderr_bytes);

// A stop check for a job with a time limit of its own:
// "<label>_stopped_after_time_up" once strictly more than `limit` passed.
StopCheck check_job_time_up(std::string label, std::chrono::steady_clock::time_point start,
                            std::chrono::seconds limit);

// Poll period of the runner; the benchmark measures against it.
inline constexpr std::chrono::milliseconds kSupervisionPoll{25};

}  // namespace zembrook::process
