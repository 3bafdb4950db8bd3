#include "process/captured_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.hpp"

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

}  // namespace

bool CapturedChild::exited_zero() const { return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0; }

Result<CapturedChild> run_captured_child(const std::filesystem::path& program, const std::vector<std::string>& args) {
    Pipe out, err;
    TRY_STATUS(make_pipe(out));
    TRY_STATUS(make_pipe(err));

    std::vector<std::string> owned = args;
    if (owned.empty()) owned.push_back(program.string());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return fail(os_error_text(rc));
    ::close(out.write);
    out.write = -1;
    ::close(err.write);
    err.write = -1;

    CapturedChild child;
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    std::string* sinks[2] = {&child.out, &child.err};
    int open_streams = 2;
    std::string failure;
    while (open_streams > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            failure = last_os_error();
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    // On a failed poll the child is cut off rather than left blocked on a
    // full pipe while we wait for it.
    if (!failure.empty()) {
        ::close(out.read);
        out.read = -1;
        ::close(err.read);
        err.read = -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return fail(last_os_error());
    }
    if (!failure.empty()) return fail(failure);
    child.wait_status = status;
    return child;
}

}  // namespace zembrook
