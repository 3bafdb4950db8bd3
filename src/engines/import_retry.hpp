#pragma once
// The engine's headless editor import of a project, wrapped the one way
// every caller needs it: the project's import generation is raised before
// and after each import, and a first run that died of a signal is run once
// more ("editor_import_crashed_once:<error>" on standard error).
//
// The generation and the running mark are process/import_generation.hpp's.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"
#include "process/engine_identity.hpp"
#include "process/godot_jobs.hpp"

namespace zembrook::engines {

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
