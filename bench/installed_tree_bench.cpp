// The start-up check of the installed resources against the bare cost of
// looking at the same files, in the same run, over the staged resources
// folder (or the folder given by ZEMBROOK_BENCH_RESOURCES):
//   warm: the check with a launch cache written by an earlier pass, which
//         reads file states only;
//   cold: the check with no cache, which hashes every pinned file;
//   bare: a walk of the folder with readdir and one fstatat per entry;
//   load: the warm check's fixed part (the lock copy and the cache read).
// The warm check's target is at most 1.5 times the bare walk.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "runtime/installed_tree.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zembrook;

fs::path resources_folder() {
    if (const char* given = std::getenv("ZEMBROOK_BENCH_RESOURCES")) return given;
    return ZEMBROOK_STAGE_RESOURCES;
}

fs::path cache_folder() {
    static const fs::path folder = [] {
        fs::path made = fs::temp_directory_path() / ("zembrook-installed-tree-bench-" + std::to_string(::getpid()));
        fs::create_directories(made);
        return made;
    }();
    return folder;
}

// Counts entries so the walk cannot be optimised away.
std::size_t bare_walk(int folder) {
    std::size_t seen = 0;
    DIR* dir = ::fdopendir(::dup(folder));
    if (dir == nullptr) return 0;
    // The copy shares the folder's read position with `folder`: without
    // going back to the start, every walk after the first would list nothing.
    ::rewinddir(dir);
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        ++seen;
        if (S_ISDIR(st.st_mode)) {
            int child = ::openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                seen += bare_walk(child);
                ::close(child);
            }
        }
    }
    ::closedir(dir);
    return seen;
}

void BM_BareFstatatWalk(benchmark::State& state) {
    int root = ::open(resources_folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::size_t seen = 0;
    for (auto _ : state) {
        seen = bare_walk(root);
        benchmark::DoNotOptimize(seen);
    }
    state.counters["entries"] = static_cast<double>(seen);
    ::close(root);
}

void BM_WarmCheck(benchmark::State& state) {
    auto first = verify_installed_resources_with_launch_cache(resources_folder(), cache_folder(),
                                                              builtin_resource_lock_text());
    if (!first) {
        state.SkipWithError(first.error().c_str());
        return;
    }
    for (auto _ : state) {
        auto verified = verify_installed_resources_with_launch_cache(resources_folder(), cache_folder(),
                                                                     builtin_resource_lock_text());
        if (!verified) state.SkipWithError(verified.error().c_str());
    }
}

// The fixed part of the warm check: the folder, its lock copy and the cache
// loaded, no file checked.
void BM_LoadWithCache(benchmark::State& state) {
    for (auto _ : state) {
        auto installed = load_installed_resources_with_launch_cache(resources_folder(), cache_folder(),
                                                                    builtin_resource_lock_text());
        if (!installed) state.SkipWithError(installed.error().c_str());
    }
}

void BM_ColdCheck(benchmark::State& state) {
    for (auto _ : state) {
        auto verified = verify_installed_resources(resources_folder());
        if (!verified) state.SkipWithError(verified.error().c_str());
    }
}

BENCHMARK(BM_BareFstatatWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WarmCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadWithCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColdCheck)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(cache_folder(), ec);
    return 0;
}
