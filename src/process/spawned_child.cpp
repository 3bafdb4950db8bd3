#include "process/spawned_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.hpp"

namespace zembrook::process {
namespace {

// Moves a descriptor to 3 or above, keeping close-on-exec.
Status lift_above_stdio(UniqueFd& fd) {
    if (fd.get() > 2) return {};
    int lifted = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (lifted < 0) return fail(last_os_error());
    fd.reset(lifted);
    return {};
}

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct Attributes {
    posix_spawnattr_t attr;
    Attributes() { posix_spawnattr_init(&attr); }
    ~Attributes() { posix_spawnattr_destroy(&attr); }
};

std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (const auto& t : texts) out.push_back(const_cast<char*>(t.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

Status make_cloexec_pipe(UniqueFd& read_end, UniqueFd& write_end) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(last_os_error());
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    TRY_STATUS(lift_above_stdio(read_end));
    TRY_STATUS(lift_above_stdio(write_end));
    return {};
}

Result<StartedChild> spawn_child(const SpawnRequest& request) {
    UniqueFd out_read, out_write, err_read, err_write, in_read, in_write;
    if (request.stdin_pipe) TRY_STATUS(make_cloexec_pipe(in_read, in_write));
    const bool capture = request.output == SpawnRequest::Output::capture;
    const bool capture_stdout = request.output == SpawnRequest::Output::capture_stdout;
    if (capture || capture_stdout) TRY_STATUS(make_cloexec_pipe(out_read, out_write));
    if (capture) TRY_STATUS(make_cloexec_pipe(err_read, err_write));

    // In the child, in this order: the standard streams, then the gate's
    // write end closed, the working folder entered and the gate's read end
    // moved to 3. Every pipe end is close-on-exec, so only what is dup2'ed
    // here survives the exec (dup2 clears the flag on its target; when the
    // read end already is 3, glibc's dup2 action clears it in place).
    FileActions fa;
    if (request.stdin_pipe)
        posix_spawn_file_actions_adddup2(&fa.actions, in_read.get(), 0);
    else
        posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
    if (capture) {
        posix_spawn_file_actions_adddup2(&fa.actions, out_write.get(), 1);
        posix_spawn_file_actions_adddup2(&fa.actions, err_write.get(), 2);
    } else if (capture_stdout) {
        posix_spawn_file_actions_adddup2(&fa.actions, out_write.get(), 1);
        posix_spawn_file_actions_addopen(&fa.actions, 2, "/dev/null", O_WRONLY, 0);
    } else if (request.output == SpawnRequest::Output::discard) {
        posix_spawn_file_actions_addopen(&fa.actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&fa.actions, 1, 2);
    }
    if (request.gate_write_fd >= 0) posix_spawn_file_actions_addclose(&fa.actions, request.gate_write_fd);
    if (request.working_folder_fd >= 0) posix_spawn_file_actions_addfchdir_np(&fa.actions, request.working_folder_fd);
    if (request.gate_read_fd >= 0 && request.program_fd >= 0) return fail(os_error_text(EINVAL));
    if (request.gate_read_fd >= 0) posix_spawn_file_actions_adddup2(&fa.actions, request.gate_read_fd, 3);
    if (request.program_fd >= 0) posix_spawn_file_actions_adddup2(&fa.actions, request.program_fd, 3);
    // Descriptors this process inherited without close-on-exec (from its own
    // parent, or opened by libraries) end here as well.
    const bool keeps_three = request.gate_read_fd >= 0 || request.program_fd >= 0;
    posix_spawn_file_actions_addclosefrom_np(&fa.actions, keeps_three ? 4 : 3);

    Attributes at;
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&at.attr, &none);
    posix_spawnattr_setsigdefault(&at.attr, &defaults);
    posix_spawnattr_setpgroup(&at.attr, 0);
    posix_spawnattr_setflags(&at.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    auto argv = pointers(request.argv);
    auto envp = pointers(request.envp);
    pid_t pid = -1;
    const char* program = request.program_fd >= 0 ? "/proc/self/fd/3" : request.program.c_str();
    int rc = ::posix_spawn(&pid, program, &fa.actions, &at.attr, argv.data(), envp.data());
    if (rc != 0) return fail(os_error_text(rc));

    StartedChild child;
    child.pid_ = pid;
    child.out_ = std::move(out_read);
    child.err_ = std::move(err_read);
    child.in_ = std::move(in_write);
    return child;
}

Result<std::optional<int>> poll_child_exit(StartedChild& child) {
    if (child.status_) return child.status_;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(child.pid_, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return fail("native_preview_wait_failed:" + last_os_error());
    if (got == 0) return std::optional<int>{};
    child.status_ = status;
    return child.status_;
}

}  // namespace zembrook::process
