#pragma once
// The one shared record of a running coordinator process: its pipes, the
// threads that read them, its start identity, its exit once seen, the crash
// analysis the request writer keeps and whether its crash was reported. The
// turn's loop, the request writer, the supervisor's settlement and the group
// stop reach the process only through it, and only under its lock, which is
// held for short checks and never across a sleep or a child run.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/named_thread.hpp"
#include "base/result.hpp"
#include "director/process/coordinator_limits.hpp"
#include "process/output_reader.hpp"
#include "process/spawned_child.hpp"

namespace zembrook::director {

// One item the standard-output reader delivers.
struct StdoutItem {
    enum class Kind : std::uint8_t { line, too_long, unterminated, error };
    Kind kind = Kind::line;
    std::string bytes;  // the line without its line feed, or the error text
};

// The unbounded channel from the standard-output reader to the loop. Its
// size is bounded by the reader's output cap.
class StdoutChannel {
public:
    void send(StdoutItem item);
    void close();  // the reader has ended
    enum class Take : std::uint8_t { item, empty, closed };
    // Without waiting.
    Take try_take(StdoutItem& out);
    // Waiting up to the deadline; `empty` when it passed.
    Take take_until(StdoutItem& out, std::chrono::steady_clock::time_point deadline);
    bool receiver_gone() const { return receiver_gone_.load(); }
    void drop_receiver() { receiver_gone_.store(true); }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<StdoutItem> items_;
    bool closed_ = false;
    std::atomic<bool> receiver_gone_{false};
};

struct OutputReaderState {
    std::shared_ptr<StdoutChannel> channel;
    // Set by the loop when it has seen a protocol error: the reader sends
    // nothing more.
    std::shared_ptr<std::atomic<std::uint32_t>> stream_flag;
    std::optional<NamedThread> thread;
    std::shared_ptr<std::atomic<bool>> thread_finished;
    bool finished = false;  // the channel reported its end or an error
};

// What the coordinator's error output says about a crash.
struct CrashAnalysis {
    std::optional<std::string> script_error;  // "unexpected_<name>"
    std::optional<std::string> crash_at;      // "<line>:<column>"
    bool failure_line = false;
    friend bool operator==(const CrashAnalysis&, const CrashAnalysis&) = default;
};

struct WriterSlot {
    std::future<Result<void>> outcome;
    std::optional<NamedThread> thread;
    std::shared_ptr<std::atomic<bool>> finished;
};

struct CoordinatorChildState {
    std::optional<OutputReaderState> output;
    std::vector<process::OutputReader> error_readers;
    std::optional<std::string> start_identity;
    std::optional<CrashAnalysis> crash_analysis;
    bool failure_reported = false;
    process::StartedChild process;  // keeps the wait status once seen
    UniqueFd stdin_pipe;
    std::optional<WriterSlot> writer;

    bool exited() const { return process.reaped(); }
    std::optional<int> exit_status() const { return process.status(); }
};

struct CoordinatorChild {
    CoordinatorLimits limits;
    pid_t pid = -1;
    mutable std::mutex mutex;
    CoordinatorChildState state;  // under `mutex`
};

using SharedCoordinatorChild = std::shared_ptr<CoordinatorChild>;

// A record for a started child: its start identity read at once (an error
// leaves it absent), every pipe end present, no readers, not exited.
SharedCoordinatorChild make_coordinator_child(process::StartedChild child, const CoordinatorLimits& limits = {});

// Starts the named standard-output reader ("zembrook-coordinator-out") and
// the standard-error drain ("zembrook-coordinator-err"). Errors:
// "local_director_stdout_missing", "local_director_stderr_missing", or the
// thread start's text.
Status start_coordinator_readers(const SharedCoordinatorChild& child);

// Non-blocking. "local_director_wait_failed:<error>" when the system cannot
// answer.
Result<bool> poll_coordinator_exit(const SharedCoordinatorChild& child);
Result<std::optional<int>> read_coordinator_exit(const SharedCoordinatorChild& child);
// The same with the lock already held.
Result<std::optional<int>> poll_exit_locked(CoordinatorChildState& state);

// "exit_<code>", "signal_<number>" or "status_unknown" (stopped).
std::string describe_exit_status(int status);
inline std::string wait_status_text(int status) { return describe_exit_status(status); }
// As the platform prints it: "exit status: 1", "signal: 9 (SIGKILL)",
// "stopped (not reaped)".
std::string platform_status_text(int status);

// The standard-output reader's body, for tests that feed a pipe of their own.
void read_coordinator_stdout_lines(UniqueFd pipe, std::shared_ptr<StdoutChannel> channel,
                                   std::shared_ptr<std::atomic<std::uint32_t>> stream_flag,
                                   const CoordinatorLimits& limits);

}  // namespace zembrook::director
