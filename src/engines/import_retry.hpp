#pragma once
// The engine's headless editor import of a project, wrapped the one way
// every caller needs it: the project's import generation is raised before
// and after each import, and a first run that died of a signal is run once
// more ("editor_import_crashed_once:<error>" on standard error).
//
// The import generation lets other parts keep what they built on an import
// (the play start's cache of the editor's scan) only while no import has
// started since.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"
#include "process/engine_identity.hpp"
#include "process/godot_jobs.hpp"

namespace zembrook::engines {

// Raises the generation kept for the root's path by one.
void bump_project_import_generation(const ProjectRootHandle& root);

// The generation of a project path (0 before its first import).
std::uint64_t project_import_generation(std::string_view root_path);

// Whether an editor import of that project is running now.
bool editor_import_running(std::string_view root_path);

// The headless tools' import ("headless_run_class_scan"): success, the run's
// error, or "it exited with <exit status>" ("exit status: 1").
Status run_editor_import_retrying_crash(const ProjectRootHandle& root, const process::EngineExpectation& engine,
                                        process::CancelQuery cancelled,
                                        process::JobClock::time_point start = process::JobClock::now());

// The import before native play ("native_play_import"): success, or the
// player's wording of the failure; a non-zero status gives
// "native_play_import_failed:<status>:<stderr lines joined by " | ">".
Status import_for_native_play(const ProjectRootHandle& root, const process::EngineExpectation& engine);

// Least form of the player's wording of a native play import failure: the
// text unchanged, until the play area words it.
std::string describe_native_play_import_failure(std::string text);

}  // namespace zembrook::engines
