// The project file layer against the system's own tools, in the same run:
//   the bounded scan over a generated tree of 100,000 files beside
//   `find <dir> -printf ''` (and `-printf '%s'`, which stats every entry as
//   the scan does), removing that tree beside `rm -rf`, and hashing a 1 GiB
//   file beside `sha256sum`.
// The fixtures are made under the temporary folder at start and removed at
// the end; they are never part of the repository.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "path_policy/file_hash.hpp"
#include "path_policy/root_handle.hpp"
#include "path_policy/scan_front_ends.hpp"
#include "path_policy/tree_removal.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zembrook;

constexpr int kTopFolders = 10;
constexpr int kSubFolders = 10;
constexpr int kFilesPerFolder = 1000;  // 10 x 10 x 1000 = 100,000 files
constexpr std::size_t kHashBytes = std::size_t{1} << 30;

struct Fixtures {
    fs::path base;
    fs::path tree;
    fs::path blob_folder;

    Fixtures() {
        base = fs::temp_directory_path() / fmt::format("zembrook-bench-{}", ::getpid());
        tree = base / "tree";
        blob_folder = base / "blob";
        fs::create_directories(tree);
        fs::create_directories(blob_folder);
    }
    ~Fixtures() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    void make_tree() {
        if (fs::exists(tree / "done")) return;
        for (int a = 0; a < kTopFolders; ++a) {
            for (int b = 0; b < kSubFolders; ++b) {
                fs::path folder = tree / fmt::format("t{}/s{}", a, b);
                fs::create_directories(folder);
                int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
                for (int f = 0; f < kFilesPerFolder; ++f) {
                    std::string name = fmt::format("file{}.gd", f);
                    int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                    if (fd >= 0) {
                        (void)!::write(fd, "extends Node\n", 13);
                        ::close(fd);
                    }
                }
                ::close(dir);
            }
        }
        fs::create_directory(tree / "done");
    }

    void make_blob() {
        fs::path blob = blob_folder / "big.bin";
        if (fs::exists(blob) && fs::file_size(blob) == kHashBytes) return;
        int fd = ::open(blob.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::uint64_t> chunk(1 << 17);
        std::mt19937_64 random(42);
        for (std::size_t written = 0; written < kHashBytes; written += chunk.size() * sizeof chunk[0]) {
            for (auto& word : chunk) word = random();
            (void)!::write(fd, chunk.data(), chunk.size() * sizeof chunk[0]);
        }
        ::close(fd);
    }
};

Fixtures& fixtures() {
    static Fixtures f;
    return f;
}

// Runs a command with its output thrown away and waits for it.
void run_quietly(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

void BM_BoundedScan(benchmark::State& state) {
    fixtures().make_tree();
    auto root = open_project_root(fixtures().tree.string());
    if (!root) std::abort();
    std::size_t entries = 0;
    for (auto _ : state) {
        auto result = visit_rooted_tree(*root, {});
        if (!result) std::abort();
        entries = result->entry_count;
        benchmark::DoNotOptimize(result);
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries));
}
BENCHMARK(BM_BoundedScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindPrintf(benchmark::State& state) {
    fixtures().make_tree();
    for (auto _ : state) run_quietly({"find", fixtures().tree.string(), "-printf", ""});
}
BENCHMARK(BM_FindPrintf)->Unit(benchmark::kMillisecond)->UseRealTime();

// `find -printf ''` reads entry kinds from the folders and never looks at an
// entry itself; the scan must (size, time and identity of every entry). This
// is find doing that same work, printing each size.
void BM_FindPrintfSize(benchmark::State& state) {
    fixtures().make_tree();
    for (auto _ : state) run_quietly({"find", fixtures().tree.string(), "-printf", "%s"});
}
BENCHMARK(BM_FindPrintfSize)->Unit(benchmark::kMillisecond)->UseRealTime();

// Removing a tree of 100,000 files with the layer's checked removal beside
// `rm -rf` of the same tree; each iteration makes a fresh copy first, outside
// the timing.
void make_removal_copy(const fs::path& copy) {
    std::error_code ec;
    fs::remove_all(copy, ec);
    run_quietly({"cp", "-r", fixtures().tree.string(), copy.string()});
    ::sync();
}

void BM_RemoveRootedTree(benchmark::State& state) {
    fixtures().make_tree();
    const fs::path copy = fixtures().base / "removal";
    for (auto _ : state) {
        state.PauseTiming();
        make_removal_copy(copy);
        auto root = open_project_root(copy.string());
        if (!root) std::abort();
        state.ResumeTiming();
        if (!remove_rooted_tree(*root, kNoLimit, kNoLimit, kLargeTreeDepth)) std::abort();
    }
}
BENCHMARK(BM_RemoveRootedTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RmRf(benchmark::State& state) {
    fixtures().make_tree();
    const fs::path copy = fixtures().base / "removal";
    for (auto _ : state) {
        state.PauseTiming();
        make_removal_copy(copy);
        state.ResumeTiming();
        run_quietly({"rm", "-rf", copy.string()});
    }
}
BENCHMARK(BM_RmRf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_HashRootedFile(benchmark::State& state) {
    fixtures().make_blob();
    auto root = open_project_root(fixtures().blob_folder.string());
    if (!root) std::abort();
    for (auto _ : state) {
        auto digest = hash_rooted_file(*root, "big.bin");
        if (!digest) std::abort();
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kHashBytes));
}
BENCHMARK(BM_HashRootedFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Sha256sum(benchmark::State& state) {
    fixtures().make_blob();
    for (auto _ : state) run_quietly({"sha256sum", (fixtures().blob_folder / "big.bin").string()});
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kHashBytes));
}
BENCHMARK(BM_Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
