// What a Godot version read costs beyond the engine itself: read_godot_version
// of a stand-in engine copy (snap and wrapper resolution, the header check,
// the start from the checked descriptor, the capped read while it runs, the
// group kill and the reap) beside a bare posix_spawn of the same copy with
// "--version", a pipe read to its end and a blocking waitpid, in the same
// run. The read should stay within 1.5 times the bare start: it waits on the
// child's process descriptor and its pipe, never on a fixed sleep. Run:
//   build/test/bench/engine_version_bench   (or the Release bench build)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engines/godot_version.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A copy of the stand-in in a folder of its own that answers at once.
const fs::path& engine_copy() {
    static const fs::path copy = [] {
        char pattern[] = "/tmp/zembrook-engine-bench-XXXXXX";
        fs::path folder = ::mkdtemp(pattern);
        fs::path path = folder / "godot";
        fs::copy_file(ZEMBROOK_BENCH_GODOT, path);
        fs::permissions(path, fs::perms::owner_all);
        fs::create_directories(folder / "fake-godot-state");
        std::ofstream(folder / "fake-godot-state" / "behaviour") << "start_ms=0\n";
        // The stand-in records each call in calls/<n>/, searching for the
        // next free number; a bench makes thousands of calls, so "calls" is a
        // file and no record is written.
        std::ofstream(folder / "fake-godot-state" / "calls") << "";
        return path;
    }();
    return copy;
}

void BM_ReadGodotVersion(benchmark::State& state) {
    const fs::path& copy = engine_copy();
    for (auto _ : state) {
        auto read = zembrook::engines::read_godot_version(copy);
        if (!read) {
            state.SkipWithError(read.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(read->version.major);
    }
}

void BM_BareSpawnPipeWait(benchmark::State& state) {
    const std::string program = engine_copy().string();
    std::string arg = "--version";
    char* argv[] = {const_cast<char*>(program.c_str()), arg.data(), nullptr};
    for (auto _ : state) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        pid_t pid = -1;
        int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            state.SkipWithError("spawn");
            return;
        }
        std::string out;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(out);
    }
}

BENCHMARK(BM_BareSpawnPipeWait)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadGodotVersion)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
