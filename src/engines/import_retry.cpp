#include "engines/import_retry.hpp"

#include <sys/wait.h>

#include <cstdio>

#include "base/os_error.hpp"
#include "base/utf8.hpp"
#include "engines/engine_probe_input.hpp"
#include "engines/engine_rows.hpp"
#include "runtime/pinned_godot.hpp"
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

Status import_outcome(const Result<process::SupervisedJobOutput>& output) {
    if (!output) return fail(output.error());
    if (!exited_zero(output->status)) return fail("it exited with " + exit_status_text(output->status));
    return {};
}

Result<process::SupervisedJobOutput> headless_import_run(const ProjectRootHandle& root,
                                                         const process::EngineExpectation& engine,
                                                         const process::CancelQuery& cancelled,
                                                         process::JobClock::time_point start) {
    return process::run_supervised_godot_job(process::headless_class_scan_job(engine, root.fd.get(), cancelled, start));
}

}  // namespace

Status run_editor_import_retrying_crash(const ProjectRootHandle& root, const process::EngineExpectation& engine,
                                        process::CancelQuery cancelled, process::JobClock::time_point start) {
    process::RunningImport running(root.path);
    return import_outcome(run_with_crash_retry(root, [&] { return headless_import_run(root, engine, cancelled, start); }));
}

Result<process::EngineExpectation> project_engine_or_pinned(const std::filesystem::path& resources_folder,
                                                            const ProjectRootHandle& root) {
    if (auto choice = lookup_godot_engine_choice(std::filesystem::path(root.path))) {
        auto engine = TRY(read_verified_godot_engine(std::filesystem::path(*choice)));
        return std::move(engine.engine);
    }
    auto pinned = TRY(resolve_pinned_godot(resources_folder));
    return process::engine_expectation_of(VerifiedGodot{std::move(pinned)});
}

namespace {

// Two attempts, each finding its engine and running the import once.
Status first_import_attempts(const ProjectRootHandle& root,
                             const std::function<Result<process::EngineExpectation>()>& engine_of,
                             const process::CancelQuery& cancelled, const FirstImportFailure& failed) {
    process::RunningImport running(root.path);
    Status outcome;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        outcome = [&]() -> Status {
            auto engine = TRY(engine_of());
            process::bump_project_import_generation(root.path);
            auto ran = import_outcome(headless_import_run(root, engine, cancelled, process::JobClock::now()));
            process::bump_project_import_generation(root.path);
            return ran;
        }();
        if (outcome) return outcome;
        if (failed) failed(attempt, outcome.error());
    }
    return outcome;
}

}  // namespace

Status run_first_import_with(const ProjectRootHandle& root, const process::EngineExpectation& engine,
                             process::CancelQuery cancelled, const FirstImportFailure& failed) {
    return first_import_attempts(
        root, [&engine]() -> Result<process::EngineExpectation> { return engine; }, cancelled, failed);
}

Status run_project_first_import(const std::filesystem::path& resources_folder, const ProjectRootHandle& root,
                                process::CancelQuery cancelled, const FirstImportFailure& failed) {
    return first_import_attempts(
        root, [&] { return project_engine_or_pinned(resources_folder, root); }, cancelled, failed);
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
