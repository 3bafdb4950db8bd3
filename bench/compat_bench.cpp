// The compatibility inspection of a generated 20,000-file project (scenes,
// scripts, three add-ons, two GDExtensions with x86-64 ELF libraries, ten
// autoloads, no C#) beside `find <dir> -printf '%s'` of the same tree, in the
// same run. Target: the inspection's median within 2 times find's. Also the
// folder scan answered from the kept report, which is what a chat creation
// right after a scan pays. Run:
//   build/bench/bench/compat_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// (the Release bench build; ZEMBROOK_BENCH_TREE names another folder to inspect).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "compat/folder_scan.hpp"
#include "compat/inspection.hpp"
#include "path_policy/root_handle.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zembrook;

constexpr int kLevels = 100;
constexpr int kScenesPerLevel = 100;
constexpr int kScriptsPerLevel = 100;

void put(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// 64-bit little-endian x86-64 ELF start, padded like a small library.
std::string x86_64_elf() {
    std::string bytes = "\x7F" "ELF";
    bytes += '\x02';
    bytes += '\x01';
    bytes += '\x01';
    bytes.resize(16, '\0');
    bytes += '\x03';  // shared object
    bytes += '\0';
    bytes += static_cast<char>(62);  // x86-64
    bytes += '\0';
    bytes.resize(4096, '\0');
    return bytes;
}

std::size_t generate_project(const fs::path& root) {
    std::size_t files = 0;
    auto add = [&](const std::string& relative, const std::string& content) {
        put(root / relative, content);
        ++files;
    };
    std::string project =
        "config_version=5\n\n[application]\n\nconfig/name=\"Bench\"\nrun/main_scene=\"res://main.tscn\"\n"
        "config/features=PackedStringArray(\"4.7\", \"Forward Plus\")\n\n[autoload]\n\n";
    for (int i = 0; i < 10; ++i) {
        project += "Auto" + std::to_string(i) + "=\"*res://autoload/auto" + std::to_string(i) + ".gd\"\n";
        add("autoload/auto" + std::to_string(i) + ".gd", "extends Node\n");
    }
    project += "\n[editor_plugins]\n\nenabled=PackedStringArray(";
    for (int i = 0; i < 3; ++i) {
        const std::string name = "addon" + std::to_string(i);
        project += std::string(i ? ", " : "") + "\"res://addons/" + name + "/plugin.cfg\"";
        add("addons/" + name + "/plugin.cfg",
            "[plugin]\n\nname=\"" + name + "\"\ndescription=\"\"\nauthor=\"\"\nversion=\"1.0\"\nscript=\"plugin.gd\"\n");
        add("addons/" + name + "/plugin.gd", "@tool\nextends EditorPlugin\n");
    }
    project += ")\n\n[rendering]\n\nrenderer/rendering_method=\"forward_plus\"\n";
    add("project.godot", project);
    add("main.tscn", "[gd_scene format=3]\n\n[node name=\"Main\" type=\"Node2D\"]\n");
    for (int i = 0; i < 2; ++i) {
        const std::string name = "native" + std::to_string(i);
        add("extensions/" + name + "/" + name + ".gdextension",
            "[configuration]\n\nentry_symbol=\"" + name + "_init\"\ncompatibility_minimum=\"4.3\"\n\n[libraries]\n\n"
            "linux.x86_64=\"res://extensions/" + name + "/bin/lib" + name + ".so\"\n");
        add("extensions/" + name + "/bin/lib" + name + ".so", x86_64_elf());
    }
    for (int level = 0; level < kLevels; ++level) {
        const std::string folder = "levels/level" + std::to_string(level) + "/";
        for (int i = 0; i < kScriptsPerLevel; ++i)
            add(folder + "part" + std::to_string(i) + ".gd", "extends Node2D\n\nfunc _ready():\n\tpass\n");
        for (int i = 0; i < kScenesPerLevel; ++i)
            add(folder + "room" + std::to_string(i) + ".tscn",
                "[gd_scene load_steps=2 format=3]\n\n[ext_resource type=\"Script\" path=\"res://" + folder + "part" +
                    std::to_string(i % kScriptsPerLevel) + ".gd\" id=\"1\"]\n\n[node name=\"Room\" type=\"Node2D\"]\n"
                    "script = ExtResource(\"1\")\n");
    }
    return files;
}

struct Tree {
    fs::path root;
    std::size_t files = 0;
    bool generated = false;
    Tree() {
        if (const char* given = std::getenv("ZEMBROOK_BENCH_TREE")) {
            root = given;
            return;
        }
        char pattern[] = "/tmp/zembrook-compat-bench-XXXXXX";
        root = fs::path(::mkdtemp(pattern)) / "game";
        files = generate_project(root);
        generated = true;
    }
    ~Tree() {
        std::error_code ec;
        if (generated) fs::remove_all(root.parent_path(), ec);
    }
};

Tree& tree() {
    static Tree shared;
    return shared;
}

void BM_InspectProject(benchmark::State& state) {
    auto root = open_project_root(tree().root.string());
    if (!root) {
        state.SkipWithError(root.error().c_str());
        return;
    }
    std::size_t findings = 0;
    for (auto _ : state) {
        auto inspected = compat::inspect_project_compatibility(*root, {});
        if (!inspected) {
            state.SkipWithError(inspected.error().c_str());
            return;
        }
        findings = inspected->scan.findings.size();
        benchmark::DoNotOptimize(findings);
    }
    state.counters["files"] = static_cast<double>(tree().files);
    state.counters["findings"] = static_cast<double>(findings);
}

// `find <dir> -printf '%s'`, its output to the null device, waited for.
void BM_FindPrintfSizes(benchmark::State& state) {
    const std::string dir = tree().root.string();
    char* argv[] = {const_cast<char*>("find"), const_cast<char*>(dir.c_str()), const_cast<char*>("-printf"),
                    const_cast<char*>("%s"), nullptr};
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int rc = ::posix_spawn(&pid, "/usr/bin/find", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            state.SkipWithError("find could not start");
            return;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("find failed");
            return;
        }
    }
}

// A scan asking to reuse the open scan's report, right after one kept it.
void BM_ScanReusingKeptReport(benchmark::State& state) {
    const std::string dir = tree().root.string();
    auto first = compat::scan_folder_body({dir, "bench-scan", false});
    if (!first) {
        state.SkipWithError(first.error().c_str());
        return;
    }
    for (auto _ : state) {
        auto again = compat::scan_folder_body({dir, "bench-scan", true});
        if (!again) {
            state.SkipWithError(again.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(again->findings.size());
    }
}

BENCHMARK(BM_FindPrintfSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanReusingKeptReport)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tree();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
