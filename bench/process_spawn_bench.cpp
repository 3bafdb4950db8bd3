// What the supervised runner's safety costs on the shortest job: a job that
// runs /usr/bin/true through the runner (gate shell, start identity,
// release, group check after the exit, output readers), beside a bare
// posix_spawn of the same program and a blocking waitpid, in the same run.
// The runner polls every 25 ms, so its job should be reported ended within
// about two poll periods of the bare spawn.
//
// /usr/bin/true ends before anyone can read its /proc/<pid>/exe, so the
// proof of the running engine file is measured on a program that stays a
// moment: /usr/bin/sleep 0.05, with the full engine checks, beside the bare
// spawn of the same command. Run in Release (make bench):
//   build/bench/bench/process_spawn_bench

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "process/engine_identity.hpp"
#include "process/supervised_job.hpp"

extern char** environ;

namespace {

using zembrook::process::SupervisedJob;

void bare_spawn(benchmark::State& state, std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = -1;
        if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) state.SkipWithError("spawn");
        int status = 0;
        waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(status);
    }
}

void supervised(benchmark::State& state, std::string program, std::vector<std::string> args, bool prove_engine) {
    int folder = open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::optional<zembrook::process::EngineExpectation> engine;
    if (prove_engine) {
        auto identity = zembrook::process::read_engine_file_identity(program);
        if (!identity) {
            state.SkipWithError(identity.error().c_str());
            return;
        }
        engine = zembrook::process::EngineExpectation{program, *identity, false, {}};
    }
    for (auto _ : state) {
        SupervisedJob job;
        job.label = "bench";
        job.command.program = program;
        job.command.args = args;
        job.working_folder_fd = folder;
        job.engine = engine;
        auto result = zembrook::process::run_supervised_godot_job(std::move(job));
        if (!result) state.SkipWithError(result.error().c_str());
        benchmark::DoNotOptimize(result);
    }
    close(folder);
}

void BM_BareSpawnTrue(benchmark::State& state) { bare_spawn(state, {"/usr/bin/true"}); }
void BM_GatedJobTrue(benchmark::State& state) { supervised(state, "/usr/bin/true", {}, false); }
void BM_BareSpawnSleep(benchmark::State& state) { bare_spawn(state, {"/usr/bin/sleep", "0.05"}); }
void BM_GatedJobSleepWithEngineProof(benchmark::State& state) {
    supervised(state, "/usr/bin/sleep", {"0.05"}, true);
}

BENCHMARK(BM_BareSpawnTrue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GatedJobTrue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSpawnSleep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GatedJobSleepWithEngineProof)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
