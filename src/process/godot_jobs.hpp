#pragma once
// The engine's headless jobs as the supervised runner runs them: for each
// kind its label, its command line, its stop check with its texts, its own
// time limit and its environment form. The callers (import, settings,
// API dump, probe, script check, Godot 3 conversion) add what their kind
// needs around the run: files written before, output read after.
//
// Every builder takes the verified engine, whose path is the program, and
// the held project (or work) folder as the working folder, so "." after
// "--path" names it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "process/supervised_job.hpp"

namespace zembrook::process {

// Answers true once the turn (or check) that asked for the job was stopped.
using CancelQuery = std::function<bool()>;
using JobClock = std::chrono::steady_clock;

// "--headless --editor --path . --import --quit-after 300" as
// "native_import", or "native_play_import" before native play.
SupervisedJob passive_import_job(const EngineExpectation& engine, int project_fd, bool before_play);

// The project settings applier: the applier script with its request file
// after "--", the engine's log in ".zembrook/project-settings.log"; stopped
// by the cancel query ("project_settings_cancelled") or after 45 s of the
// attempt ("project_settings_stopped_after_time_up"; tests pass a shorter
// limit).
SupervisedJob project_settings_job(const EngineExpectation& engine, int project_fd,
                                   const std::filesystem::path& project, const std::filesystem::path& applier_script,
                                   CancelQuery cancelled, JobClock::time_point attempt_start,
                                   std::chrono::milliseconds attempt_limit = std::chrono::seconds(45));

// "--headless --dump-extension-api-with-docs" in the work folder; 180 s of
// its own ("engine_api_timed_out: the engine ran past 180 s.").
SupervisedJob engine_api_dump_job(const EngineExpectation& engine, int work_fd);

// The engine probe: the caller's arguments and limit
// ("engine_probe_timed_out: the engine ran past <limit> s.").
SupervisedJob engine_probe_job(const EngineExpectation& engine, int probe_project_fd, std::vector<std::string> args,
                               std::uint32_t limit_seconds);

// The script check: "--headless --path . --script <script>"; stopped by the
// cancel query or after the caller's limit.
SupervisedJob script_check_job(const EngineExpectation& engine, int project_fd, const std::string& check_script,
                               CancelQuery cancelled, std::uint32_t limit_seconds);

// The headless class scan ("headless_run_class_scan"), stopped by the
// cancel query or 180 s after the caller's start.
SupervisedJob headless_class_scan_job(const EngineExpectation& engine, int project_fd, CancelQuery cancelled,
                                      JobClock::time_point caller_start);

// "--headless --path ." and the caller's arguments under the caller's label,
// stopped 1200 s after it was prepared (the Godot 3 conversion's steps).
SupervisedJob headless_project_command_job(const EngineExpectation& engine, int project_fd, std::string label,
                                           std::vector<std::string> args);

// A prepared Godot 3 command under the caller's label, with the caller's
// limit as its hard deadline; stopped by the cancel query ("godot3_cancelled")
// or the limit ("godot3_time_up").
SupervisedJob godot3_job(const EngineExpectation& engine, int project_fd, std::string label,
                         std::vector<std::string> args, CancelQuery cancelled, std::uint32_t limit_seconds);

// "<engine> --version", started directly (the version read is also what
// proves a file is an engine, so nothing is verified before it): 15 s at
// most and 64 KiB per stream, so an engine that hangs, floods or leaves a
// grandchild holding its output never holds the caller. Label
// "godot_version".
SupervisedJob engine_version_job(const std::filesystem::path& executable);

// The release export's runs: hermetic (the program sees exactly the
// command's variables), with the export's own stop check and ownership step
// (which writes the child into the export's journal). The engine runs take
// the pinned engine; the code-signing runs take none. Only the export run
// itself carries an output excerpt in its time-out text.
enum class ReleaseExportRun {
    engine_export,
    windows_scene_probe,
    macos_signature_verify,
    macos_adhoc_sign,
    ordinary_preflight,
};
std::string_view release_export_label(ReleaseExportRun run);
SupervisedJob release_export_job(ReleaseExportRun run, ChildCommand command, int folder_fd,
                                 std::optional<EngineExpectation> engine, StopCheck stop_check,
                                 OwnershipStep ownership_step);

}  // namespace zembrook::process
