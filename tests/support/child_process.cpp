#include "support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "support/wait.hpp"

extern char** environ;

namespace zembrook::test {
namespace {

std::string env_or_die(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) throw std::runtime_error(std::string(name) + " is not set; run tests through ctest");
    return value;
}

std::vector<std::string> build_env(const ChildSpec& request) {
    std::map<std::string, std::string> vars;
    if (!request.clear_env) {
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry(*e);
            auto eq = entry.find('=');
            if (eq == std::string::npos) continue;
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    for (const auto& [name, value] : request.env) {
        if (value) vars[name] = *value;
        else vars.erase(name);
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
    return out;
}

}  // namespace

ChildRun run_child(const ChildSpec& request) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));

    std::vector<std::string> argv_text;
    argv_text.push_back(request.argv0.value_or(request.program));
    argv_text.insert(argv_text.end(), request.args.begin(), request.args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = build_env(request);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // Its own process group, so a timeout can stop whatever it started.
        setpgid(0, 0);
        if (!request.cwd.empty() && chdir(request.cwd.c_str()) != 0) _exit(126);
        execve(request.program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    ChildRun run;
    std::size_t written = 0;
    int in_fd = in_pipe[1];
    if (request.stdin_text.empty()) { close(in_fd); in_fd = -1; }
    else fcntl(in_fd, F_SETFL, O_NONBLOCK);
    int out_fd = out_pipe[0], err_fd = err_pipe[0];
    auto deadline = std::chrono::steady_clock::now() + scaled(request.timeout);
    signal(SIGPIPE, SIG_IGN);

    while (out_fd >= 0 || err_fd >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            run.timed_out = true;
            break;
        }
        pollfd fds[3];
        int n = 0;
        if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        int rc = poll(fds, n, static_cast<int>(std::min<long>(left.count(), 1000)));
        if (rc < 0 && errno != EINTR) throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_fd) {
                ssize_t w = write(in_fd, request.stdin_text.data() + written, request.stdin_text.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                if (w < 0 && errno != EAGAIN) written = request.stdin_text.size();
                if (written >= request.stdin_text.size()) { close(in_fd); in_fd = -1; }
                continue;
            }
            char buffer[65536];
            ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
            if (r > 0) {
                (fds[i].fd == out_fd ? run.out : run.err).append(buffer, static_cast<std::size_t>(r));
            } else if (r == 0 || (r < 0 && errno != EINTR && errno != EAGAIN)) {
                if (fds[i].fd == out_fd) { close(out_fd); out_fd = -1; }
                else { close(err_fd); err_fd = -1; }
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    if (out_fd >= 0) close(out_fd);
    if (err_fd >= 0) close(err_fd);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    run.wait_status = status;
    if (WIFEXITED(status)) { run.exited = true; run.exit_code = WEXITSTATUS(status); }
    else if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

std::string staged_exe() { return env_or_die("ZEMBROOK_STAGED_EXE"); }
std::string stage_dir() { return env_or_die("ZEMBROOK_STAGE_DIR"); }
std::string source_dir() { return env_or_die("ZEMBROOK_SOURCE_DIR"); }
std::string fakes_dir() { return env_or_die("ZEMBROOK_FAKES_DIR"); }

std::string without_sanitizer_noise(const std::string& err) {
    std::string out;
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        std::size_t stop = end == std::string::npos ? err.size() : end + 1;
        std::string_view line(err.data() + start, stop - start);
        if (!line.starts_with("==") && line.find("runtime error:") == std::string_view::npos)
            out.append(line);
        start = stop;
    }
    return out;
}

}  // namespace zembrook::test
