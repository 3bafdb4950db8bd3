#include "engines/import_retry.hpp"

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "base/os_error.hpp"
#include "base/utf8.hpp"
#include "process/supervised_job.hpp"

namespace zembrook::engines {
namespace {

constexpr std::string_view kCrashedSignal = "_crashed_signal:";

// Project root path -> import generation. The lock guards the map for one
// increment or read at a time; nothing orders the imports themselves.
std::mutex g_generations_mutex;
std::map<std::string, std::uint64_t, std::less<>> g_generations;

// The projects an editor import runs for now (a count each: two callers may
// import one project at once).
std::mutex g_running_mutex;
std::map<std::string, int, std::less<>> g_running;

class RunningImport {
public:
    explicit RunningImport(std::string path) : path_(std::move(path)) {
        std::lock_guard lock(g_running_mutex);
        ++g_running[path_];
    }
    ~RunningImport() {
        std::lock_guard lock(g_running_mutex);
        auto it = g_running.find(path_);
        if (it != g_running.end() && --it->second <= 0) g_running.erase(it);
    }
    RunningImport(const RunningImport&) = delete;
    RunningImport& operator=(const RunningImport&) = delete;

private:
    std::string path_;
};

bool exited_zero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// Bump, run, run once more after a crash, bump again whatever came out.
template <class Run>
Result<process::SupervisedJobOutput> run_with_crash_retry(const ProjectRootHandle& root, Run run) {
    bump_project_import_generation(root);
    auto output = run();
    if (!output && output.error().find(kCrashedSignal) != std::string::npos) {
        std::fprintf(stderr, "editor_import_crashed_once:%s\n", output.error().c_str());
        output = run();
    }
    bump_project_import_generation(root);
    return output;
}

std::string stderr_lines_joined(std::string_view bytes) {
    const std::string text = utf8_lossy(bytes);
    std::string joined;
    std::size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        std::string_view line = std::string_view(text).substr(start, end == std::string::npos ? text.npos : end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!first) joined += " | ";
        joined += line;
        first = false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return joined;
}

}  // namespace

void bump_project_import_generation(const ProjectRootHandle& root) {
    std::lock_guard lock(g_generations_mutex);
    ++g_generations[root.path];
}

std::uint64_t project_import_generation(std::string_view root_path) {
    std::lock_guard lock(g_generations_mutex);
    auto it = g_generations.find(root_path);
    return it == g_generations.end() ? 0 : it->second;
}

bool editor_import_running(std::string_view root_path) {
    std::lock_guard lock(g_running_mutex);
    return g_running.find(root_path) != g_running.end();
}

Status run_editor_import_retrying_crash(const ProjectRootHandle& root, const process::EngineExpectation& engine,
                                        process::CancelQuery cancelled, process::JobClock::time_point start) {
    RunningImport running(root.path);
    auto output = run_with_crash_retry(root, [&] {
        return process::run_supervised_godot_job(process::headless_class_scan_job(engine, root.fd.get(), cancelled, start));
    });
    if (!output) return fail(output.error());
    if (!exited_zero(output->status)) return fail("it exited with " + exit_status_text(output->status));
    return {};
}

Status import_for_native_play(const ProjectRootHandle& root, const process::EngineExpectation& engine) {
    auto output = run_with_crash_retry(root, [&] {
        return process::run_supervised_godot_job(process::passive_import_job(engine, root.fd.get(), true));
    });
    if (!output) return fail(describe_native_play_import_failure(output.error()));
    if (!exited_zero(output->status))
        return fail(describe_native_play_import_failure("native_play_import_failed:" + std::to_string(output->status) +
                                                        ":" + stderr_lines_joined(output->stderr_bytes)));
    return {};
}

std::string describe_native_play_import_failure(std::string text) { return text; }

}  // namespace zembrook::engines
