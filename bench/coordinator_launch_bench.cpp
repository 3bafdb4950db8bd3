// What the coordinator's safe run costs on the shortest turn: the staged node
// runs the stand-in coordinator's one-result turn (one delta, one result)
// through the whole path (private folders and environment, spawn in a group
// of its own, the executable proof, reader threads, the request writer, the
// session loop without an operation, the group stop) beside a bare
// posix_spawn of the same node and script with the same environment, the
// same request written, both outputs read to their end and a blocking
// waitpid, in the same run. Run in Release (make bench):
//   build/bench/bench/coordinator_launch_bench

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "director/io/request_writer.hpp"
#include "director/process/coordinator_launch.hpp"
#include "director/process/session_loop.hpp"
#include "process/stdin_feeder.hpp"

namespace {
namespace fs = std::filesystem;
using namespace zembrook;
using namespace zembrook::director;

const fs::path kResources = ZEMBROOK_STAGE_RESOURCES;

struct Folder {
    fs::path path;
    Folder() {
        char pattern[] = "/tmp/zembrook-launch-bench-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::string request_for(const fs::path& support) {
    return R"({"chatId":"chat-1","operationId":"op-1","appSupportRootPath":")" + support.string() +
           R"(","message":"hello"})";
}

CoordinatorCommand command_for(const fs::path& support) {
    CoordinatorCommand command;
    command.program = kResources / "runtime/node/bin/node";
    command.args = {(kResources / "coordinator/localDesktopCoordinator.mjs").string()};
    (void)apply_coordinator_environment(command, support);  // cannot fail
    return command;
}

void managed_turn(benchmark::State& state) {
    process::ignore_broken_pipe_signal();
    Folder support;
    if (auto refused = prepare_session_tree(support.path / "codex-app-server-v1", "chat-1")) {
        state.SkipWithError("session tree");
        return;
    }
    SupervisorState supervisor;
    CoordinatorLaunch launch;
    launch.command = command_for(support.path);
    launch.expected_exe = launch.command.program;
    launch.session_name = "chat-1";
    for (auto _ : state) {
        auto child = launch_coordinator(supervisor, launch);
        if (!child) {
            state.SkipWithError(child.error().c_str());
            return;
        }
        if (auto written = write_coordinator_request(*child, request_for(support.path), nullptr); !written) {
            state.SkipWithError(written.error().c_str());
            return;
        }
        SessionLoopInput input;
        input.supervisor = &supervisor;
        input.child = *child;
        input.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        input.chat_id = "chat-1";
        input.operation_id = "op-1";
        input.support_folder = support.path;
        input.turn_streamed = [](const std::string&) {};
        SessionOutcome outcome = run_coordinator_session(std::move(input));
        if (outcome.failure || !outcome.exit->response) {
            state.SkipWithError("turn failed");
            return;
        }
        benchmark::DoNotOptimize(outcome);
    }
}

void bare_turn(benchmark::State& state) {
    process::ignore_broken_pipe_signal();
    Folder support;
    CoordinatorCommand command = command_for(support.path);
    std::vector<std::string> argv = {command.program.string(), command.args.front()};
    std::vector<std::string> envp;
    for (const auto& [name, value] : command.env) envp.push_back(name + "=" + value);
    std::vector<char*> args, env;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : envp) env.push_back(e.data());
    env.push_back(nullptr);
    const std::string request = request_for(support.path);
    for (auto _ : state) {
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) {
            state.SkipWithError("pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        pid_t pid = -1;
        int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        if (rc != 0) {
            state.SkipWithError("spawn");
            return;
        }
        (void)process::write_all(in[1], request.data(), request.size());
        ::close(in[1]);
        std::string output;
        char buffer[65536];
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        int open_streams = 2;
        while (open_streams > 0) {
            ::poll(fds, 2, -1);
            for (auto& fd : fds) {
                if (fd.fd < 0 || !(fd.revents & (POLLIN | POLLHUP))) continue;
                ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
                if (n > 0) {
                    output.append(buffer, static_cast<std::size_t>(n));
                } else {
                    ::close(fd.fd);
                    fd.fd = -1;
                    --open_streams;
                }
            }
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(output);
        benchmark::DoNotOptimize(status);
    }
}

BENCHMARK(managed_turn)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(10);
BENCHMARK(bare_turn)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
