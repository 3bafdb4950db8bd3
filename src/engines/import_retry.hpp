#pragma once
// The engine's headless editor import of a project, wrapped the one way
// every caller needs it: the project's import generation is raised before
// and after each import, and a first run that died of a signal is run once
// more ("editor_import_crashed_once:<error>" on standard error).
//
// The generation and the running mark are process/import_generation.hpp's.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// The engine a project's own runs use: the one chosen for the project,
// verified, else the pinned one below `resources_folder`.
Result<process::EngineExpectation> project_engine_or_pinned(const std::filesystem::path& resources_folder,
                                                            const ProjectRootHandle& root);

// Least form of a new project's first import: the headless import above
// with the project's engine (`project_engine_or_pinned`), nothing else (no
// editor settings, no asset pass). A failed first run, crashed or not, is
// told to `failed` with attempt 1 and run once more; a second failure is
// told with attempt 2 and answered. So it runs at most twice in all.
using FirstImportFailure = std::function<void(int attempt, std::string_view error)>;
Status run_project_first_import(const std::filesystem::path& resources_folder, const ProjectRootHandle& root,
                                process::CancelQuery cancelled, const FirstImportFailure& failed);

// The same with a given engine.
Status run_first_import_with(const ProjectRootHandle& root, const process::EngineExpectation& engine,
                             process::CancelQuery cancelled, const FirstImportFailure& failed);

// The import before native play ("native_play_import"): success, or the
// player's wording of the failure; a non-zero status gives
// "native_play_import_failed:<status>:<stderr lines joined by " | ">".
Status import_for_native_play(const ProjectRootHandle& root, const process::EngineExpectation& engine);

// Least form of the player's wording of a native play import failure: the
// text unchanged, until the play area words it.
std::string describe_native_play_import_failure(std::string text);

}  // namespace zembrook::engines
