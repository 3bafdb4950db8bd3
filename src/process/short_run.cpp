#include "process/short_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "process/child_registry.hpp"
#include "process/spawned_child.hpp"

extern char** environ;

namespace zembrook::process {
namespace {

using Clock = std::chrono::steady_clock;

// How long a killed child may take to be reaped before it is handed to the
// reaping queue; SIGKILL is not refused, so this is only reached by a child
// stuck in the kernel.
constexpr std::chrono::milliseconds kReapBound{2000};
// Without a process descriptor (an old kernel) the child's end is asked for
// this often.
constexpr int kFallbackPollMs = 5;
// The exit flag is looked at at least this often while the child is silent.
constexpr int kExitFlagPollMs = 250;

UniqueFd open_process_fd(pid_t pid) {
#ifdef SYS_pidfd_open
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return UniqueFd(static_cast<int>(fd));
    }
#endif
    return UniqueFd();
}

// Whether the child has ended, leaving it unreaped: while it is a zombie its
// id, and so its group's id, cannot be reused, which keeps the group kill
// aimed at our own group.
bool child_has_ended(pid_t pid) {
    siginfo_t info{};
    int rc;
    do {
        rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (rc < 0 && errno == EINTR);
    // An error means there is no such child left to wait for.
    return rc < 0 || info.si_pid == pid;
}

// Reads what the pipe holds now (the descriptor is non-blocking). Answers
// false once the pipe is at its end or failed.
bool read_available(int fd, std::string& out, std::size_t cap, bool& over_cap) {
    char buffer[16384];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        if (n == 0) return false;
        const std::size_t room = cap - out.size();
        out.append(buffer, std::min(room, static_cast<std::size_t>(n)));
        if (static_cast<std::size_t>(n) > room) {
            over_cap = true;
            return false;
        }
    }
}

void kill_group(pid_t group) { ::kill(-group, SIGKILL); }

// Reaps a killed child within the bound, or hands it to the reaping queue.
void reap_killed(StartedChild& child, int process_fd) {
    const auto until = Clock::now() + kReapBound;
    while (true) {
        auto status = poll_child_exit(child);
        if (!status || *status) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) break;
        if (process_fd >= 0) {
            pollfd p{process_fd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kExitFlagPollMs)));
        } else {
            ::usleep(kFallbackPollMs * 1000);
        }
    }
    queue_child_for_reaping(std::move(child), {});
}

}  // namespace

Result<ShortRunOutcome> run_short_held_executable(int program_fd, const std::vector<std::string>& argv,
                                                  const ShortRunLimits& limits) {
    SpawnRequest request;
    request.program = argv.empty() ? std::string() : argv.front();
    request.program_fd = program_fd;
    request.argv = argv;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) request.envp.emplace_back(*e);
    request.output = SpawnRequest::Output::capture_stdout;

    const auto start = Clock::now();
    auto child = TRY(spawn_child(request));
    const pid_t pid = child.pid();
    // Recorded as a live child so the application's exit stops it as well.
    register_live_child(pid);
    if (auto identity = read_process_start_identity(pid)) prove_live_child(pid, *identity);

    UniqueFd out = child.take_stdout();
    ::fcntl(out.get(), F_SETFL, ::fcntl(out.get(), F_GETFL) | O_NONBLOCK);
    UniqueFd process_fd = open_process_fd(pid);

    ShortRunOutcome outcome;
    bool out_open = true;
    bool over_cap = false;
    const auto deadline = start + limits.time_limit;
    while (true) {
        if (out_open) out_open = read_available(out.get(), outcome.output, limits.output_cap, over_cap);
        if (over_cap) {
            outcome.end = ShortRunEnd::flooded;
            break;
        }
        if (child_has_ended(pid)) {
            outcome.end = ShortRunEnd::exited;
            break;
        }
        if (native_app_exit_started()) {
            outcome.end = ShortRunEnd::app_exiting;
            break;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            outcome.end = ShortRunEnd::timed_out;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        pollfd waits[2];
        nfds_t count = 0;
        if (out_open) waits[count++] = {out.get(), POLLIN, 0};
        if (process_fd) waits[count++] = {process_fd.get(), POLLIN, 0};
        const int step = process_fd ? kExitFlagPollMs : kFallbackPollMs;
        ::poll(waits, count, static_cast<int>(std::min<long long>(left, step)));
    }

    // Whatever the end, the group goes: descendants that kept running after
    // the child ended, or the child itself when it overran.
    kill_group(pid);
    if (outcome.end == ShortRunEnd::exited) {
        // The child is a zombie: what it wrote is already in the pipe.
        if (out_open && !over_cap) read_available(out.get(), outcome.output, limits.output_cap, over_cap);
        if (over_cap) outcome.end = ShortRunEnd::flooded;
    }
    reap_killed(child, process_fd ? process_fd.get() : -1);
    if (auto status = child.status()) outcome.wait_status = *status;
    unregister_live_child(pid);
    return outcome;
}

}  // namespace zembrook::process
