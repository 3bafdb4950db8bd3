#pragma once
// The one place that hands a program to the system. Every child starts here:
// in a process group of its own, with standard input on the null device (or
// on a close-on-exec pipe when asked), standard output and error on
// close-on-exec pipes, default signal handling (a SIGPIPE this program
// ignores is not inherited) and an empty signal mask. A child is reaped only by poll_child_exit
// (waitpid with WNOHANG), never by a blocking wait or a SIGCHLD handler.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "path_policy/owned_fd.hpp"

namespace zembrook::process {

struct SpawnRequest;

// A started child: its id (also its group's id), the pipe ends not yet
// taken, and its wait status once reaped.
class StartedChild {
public:
    StartedChild() = default;
    StartedChild(StartedChild&&) noexcept = default;
    StartedChild& operator=(StartedChild&&) noexcept = default;

    pid_t pid() const { return pid_; }
    bool reaped() const { return status_.has_value(); }
    std::optional<int> status() const { return status_; }
    UniqueFd take_stdout() { return std::move(out_); }
    UniqueFd take_stderr() { return std::move(err_); }
    UniqueFd take_stdin() { return std::move(in_); }  // only with `stdin_pipe`

private:
    friend Result<StartedChild> spawn_child(const SpawnRequest&);
    friend Result<std::optional<int>> poll_child_exit(StartedChild&);
    pid_t pid_ = -1;
    std::optional<int> status_;
    UniqueFd out_, err_, in_;
};

struct SpawnRequest {
    std::string program;               // a path; never looked up in PATH
    std::vector<std::string> argv;     // argument 0 included
    std::vector<std::string> envp;     // "NAME=value" entries, exactly these
    int working_folder_fd = -1;        // entered with fchdir before the program starts; -1 keeps ours
    int gate_read_fd = -1;             // moved to descriptor 3 in the child; -1 for none
    int gate_write_fd = -1;            // closed in the child before anything else
    // An open executable to start instead of `program` (which then names it
    // for argument 0 only): moved to 3 in the child and started through
    // /proc/self/fd/3, so the file a caller checked is the file that runs.
    // Not together with a gate. It stays open, read-only, in the program.
    int program_fd = -1;
    enum class Output { capture, inherit, discard, capture_stdout };
    // Standard output and error: pipes, ours, or the null device; or only
    // standard output on a pipe and standard error on the null device.
    Output output = Output::capture;
    bool stdin_pipe = false;           // standard input from a pipe whose write end the caller takes
};

// Starts the child. Fails with the system's error text (os_error_text), for
// a failed fchdir or exec as well: the start is made with a vfork-style
// spawn that reports the child's own failures.
Result<StartedChild> spawn_child(const SpawnRequest& request);

// Non-blocking: nullopt while the child runs, its raw wait status once it
// has ended (kept on the handle; later calls answer the same status).
// Error: "native_preview_wait_failed:<system error>".
Result<std::optional<int>> poll_child_exit(StartedChild& child);

// A pipe whose two ends are close-on-exec and never descriptors 0 to 2, so
// children started at the same time on other threads never inherit it and
// moving it onto the standard descriptors cannot clobber another end.
Status make_cloexec_pipe(UniqueFd& read_end, UniqueFd& write_end);

}  // namespace zembrook::process
