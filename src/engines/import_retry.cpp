#include "engines/import_retry.hpp"

#include <sys/wait.h>

#include <cstdio>

#include "base/os_error.hpp"
#include "base/utf8.hpp"
#include "process/import_generation.hpp"
#include "process/supervised_job.hpp"

namespace zembrook::engines {
namespace {

constexpr std::string_view kCrashedSignal = "_crashed_signal:";

bool exited_zero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// Bump, run, run once more after a crash, bump again whatever came out.
template <class Run>
Result<process::SupervisedJobOutput> run_with_crash_retry(const ProjectRootHandle& root, Run run) {
    process::bump_project_import_generation(root.path);
    auto output = run();
    if (!output && output.error().find(kCrashedSignal) != std::string::npos) {
        std::fprintf(stderr, "editor_import_crashed_once:%s\n", output.error().c_str());
        output = run();
    }
    process::bump_project_import_generation(root.path);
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

Status run_editor_import_retrying_crash(const ProjectRootHandle& root, const process::EngineExpectation& engine,
                                        process::CancelQuery cancelled, process::JobClock::time_point start) {
    process::RunningImport running(root.path);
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
