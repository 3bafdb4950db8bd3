#include "process/captured_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.hpp"
#include "process/supervised_job.hpp"

extern char** environ;

namespace zembrook {
namespace {

struct Pipe {
    int read = -1, write = -1;
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
};

Status make_pipe(Pipe& p) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(last_os_error());
    p.read = fds[0];
    p.write = fds[1];
    return {};
}

std::vector<char*> argv_of(const std::filesystem::path& program, std::vector<std::string>& owned) {
    if (owned.empty()) owned.push_back(program.string());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// In a forked child of a threaded process: tells the parent why the start
// failed, and ends. Only async-signal-safe calls.
[[noreturn]] void report_and_exit(int pipe_fd, int errnum) {
    (void)::write(pipe_fd, &errnum, sizeof errnum);
    ::_exit(127);
}

}  // namespace

bool CapturedChild::exited_zero() const { return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0; }

Result<CapturedChild> run_captured_child(const std::filesystem::path& program, const std::vector<std::string>& args) {
    process::SupervisedJob job;
    job.label = "captured_child";
    job.mode = process::StartMode::direct;
    job.command.program = program.string();
    if (args.size() > 1) job.command.args.assign(args.begin() + 1, args.end());
    auto output = TRY(process::run_supervised_godot_job(std::move(job)));
    return CapturedChild{output.status, std::move(output.stdout_bytes), std::move(output.stderr_bytes)};
}

Status start_detached_child(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> owned = args;
    std::vector<char*> argv = argv_of(program, owned);
    // Everything the children need is made here: between fork and exec a
    // child of a threaded process may only make async-signal-safe calls.
    Pipe errors;
    TRY_STATUS(make_pipe(errors));
    int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0) return fail(last_os_error());
    const char* path = program.c_str();

    pid_t middle = ::fork();
    if (middle < 0) {
        std::string error = last_os_error();
        ::close(null_fd);
        return fail(error);
    }
    if (middle == 0) {
        pid_t pid = ::fork();
        if (pid < 0) report_and_exit(errors.write, errno);
        if (pid > 0) ::_exit(0);
        ::setsid();
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (null_fd == 0 ? ::fcntl(0, F_SETFD, 0) != 0 : ::dup2(null_fd, 0) < 0) report_and_exit(errors.write, errno);
        ::execve(path, argv.data(), environ);
        report_and_exit(errors.write, errno);
    }
    ::close(null_fd);
    ::close(errors.write);
    errors.write = -1;

    int status = 0;
    while (::waitpid(middle, &status, 0) < 0) {
        if (errno != EINTR) return fail(last_os_error());
    }
    // End of file: the program was executed (the pipe closes on exec).
    int errnum = 0;
    ssize_t n;
    while ((n = ::read(errors.read, &errnum, sizeof errnum)) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof errnum)) return fail(os_error_text(errnum));
    if (n < 0) return fail(last_os_error());
    return {};
}

}  // namespace zembrook
