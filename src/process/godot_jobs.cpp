#include "process/godot_jobs.hpp"

#include <utility>

namespace zembrook::process {
namespace {

SupervisedJob engine_job(const EngineExpectation& engine, int folder_fd, std::string label,
                         std::vector<std::string> args) {
    SupervisedJob job;
    job.label = std::move(label);
    job.command.program = engine.executable.string();
    job.command.args = std::move(args);
    job.working_folder_fd = folder_fd;
    job.engine = engine;
    return job;
}

// Strictly more than `limit` since `start`.
bool past(JobClock::time_point start, std::uint32_t limit_seconds) {
    return JobClock::now() - start > std::chrono::seconds(limit_seconds);
}

}  // namespace

SupervisedJob passive_import_job(const EngineExpectation& engine, int project_fd, bool before_play) {
    return engine_job(engine, project_fd, before_play ? "native_play_import" : "native_import",
                      {"--headless", "--editor", "--path", ".", "--import", "--quit-after", "300"});
}

SupervisedJob project_settings_job(const EngineExpectation& engine, int project_fd, const std::filesystem::path& project,
                                   const std::filesystem::path& applier_script, CancelQuery cancelled,
                                   JobClock::time_point attempt_start, std::chrono::milliseconds attempt_limit) {
    auto job = engine_job(engine, project_fd, "project_settings_write",
                          {"--headless", "--path", ".", "--log-file", (project / ".zembrook/project-settings.log").string(),
                           "--script", applier_script.string(), "--",
                           (project / ".zembrook/project-settings-request.json").string()});
    job.stop_check = [cancelled = std::move(cancelled), attempt_start, attempt_limit]() -> std::optional<std::string> {
        if (cancelled && cancelled()) return "project_settings_cancelled";
        if (JobClock::now() - attempt_start > attempt_limit) return "project_settings_stopped_after_time_up";
        return std::nullopt;
    };
    return job;
}

SupervisedJob engine_api_dump_job(const EngineExpectation& engine, int work_fd) {
    auto job = engine_job(engine, work_fd, "engine_api_dump", {"--headless", "--dump-extension-api-with-docs"});
    auto start = JobClock::now();
    job.own_limit_seconds = 180;
    job.stop_check = [start]() -> std::optional<std::string> {
        if (past(start, 180)) return "engine_api_timed_out: the engine ran past 180 s.";
        return std::nullopt;
    };
    return job;
}

SupervisedJob engine_probe_job(const EngineExpectation& engine, int probe_project_fd, std::vector<std::string> args,
                               std::uint32_t limit_seconds) {
    auto job = engine_job(engine, probe_project_fd, "engine_probe", std::move(args));
    auto start = JobClock::now();
    job.own_limit_seconds = limit_seconds;
    job.stop_check = [start, limit_seconds]() -> std::optional<std::string> {
        if (past(start, limit_seconds))
            return "engine_probe_timed_out: the engine ran past " + std::to_string(limit_seconds) + " s.";
        return std::nullopt;
    };
    return job;
}

SupervisedJob script_check_job(const EngineExpectation& engine, int project_fd, const std::string& check_script,
                               CancelQuery cancelled, std::uint32_t limit_seconds) {
    auto job = engine_job(engine, project_fd, "script_check", {"--headless", "--path", ".", "--script", check_script});
    auto start = JobClock::now();
    job.own_limit_seconds = limit_seconds;
    job.stop_check = [cancelled = std::move(cancelled), start, limit_seconds]() -> std::optional<std::string> {
        if (cancelled && cancelled())
            return "script_check_cancelled: The turn was stopped, so the check was stopped with it.";
        if (past(start, limit_seconds))
            return "script_check_timed_out: the check ran past " + std::to_string(limit_seconds) + " s.";
        return std::nullopt;
    };
    return job;
}

SupervisedJob headless_class_scan_job(const EngineExpectation& engine, int project_fd, CancelQuery cancelled,
                                      JobClock::time_point caller_start) {
    auto job = engine_job(engine, project_fd, "headless_run_class_scan",
                          {"--headless", "--editor", "--path", ".", "--import", "--quit-after", "300"});
    job.stop_check = [cancelled = std::move(cancelled), caller_start]() -> std::optional<std::string> {
        if (cancelled && cancelled()) return "headless_run_cancelled";
        if (past(caller_start, 180)) return "did not finish in 180 s";
        return std::nullopt;
    };
    return job;
}

SupervisedJob headless_project_command_job(const EngineExpectation& engine, int project_fd, std::string label,
                                           std::vector<std::string> args) {
    std::vector<std::string> all = {"--headless", "--path", "."};
    all.insert(all.end(), args.begin(), args.end());
    auto job = engine_job(engine, project_fd, label, std::move(all));
    job.own_limit_seconds = 1200;
    job.stop_check = check_job_time_up(std::move(label), JobClock::now(), std::chrono::seconds(1200));
    return job;
}

SupervisedJob godot3_job(const EngineExpectation& engine, int project_fd, std::string label,
                         std::vector<std::string> args, CancelQuery cancelled, std::uint32_t limit_seconds) {
    auto job = engine_job(engine, project_fd, std::move(label), std::move(args));
    auto start = JobClock::now();
    job.deadline_seconds_override = limit_seconds;
    job.stop_check = [cancelled = std::move(cancelled), start, limit_seconds]() -> std::optional<std::string> {
        if (cancelled && cancelled()) return "godot3_cancelled";
        if (past(start, limit_seconds)) return "godot3_time_up";
        return std::nullopt;
    };
    return job;
}

SupervisedJob engine_version_job(const std::filesystem::path& executable) {
    SupervisedJob job;
    job.label = "godot_version";
    job.mode = StartMode::direct;
    job.command.program = executable.string();
    job.command.args = {"--version"};
    job.deadline_seconds_override = 15;
    job.output_cap_bytes = 65536;
    return job;
}

std::string_view release_export_label(ReleaseExportRun run) {
    switch (run) {
        case ReleaseExportRun::engine_export: return "release_export";
        case ReleaseExportRun::windows_scene_probe: return "release_export_windows_scene_probe";
        case ReleaseExportRun::macos_signature_verify: return "release_export_macos_signature_verify";
        case ReleaseExportRun::macos_adhoc_sign: return "release_export_macos_adhoc_sign";
        case ReleaseExportRun::ordinary_preflight: return "release_export_ordinary_preflight";
    }
    return "release_export";
}

SupervisedJob release_export_job(ReleaseExportRun run, ChildCommand command, int folder_fd,
                                 std::optional<EngineExpectation> engine, StopCheck stop_check,
                                 OwnershipStep ownership_step) {
    SupervisedJob job;
    job.label = std::string(release_export_label(run));
    job.command = std::move(command);
    job.environment = EnvironmentForm::hermetic;
    job.working_folder_fd = folder_fd;
    job.engine = std::move(engine);
    job.stop_check = std::move(stop_check);
    job.ownership_step = std::move(ownership_step);
    job.timeout_excerpt = run == ReleaseExportRun::engine_export;
    return job;
}

}  // namespace zembrook::process
