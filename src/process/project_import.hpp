#pragma once
// The headless import of a project's files by the engine, serialised per
// project, and the reading of its error lines for files the program just
// wrote.
//
// Least form: the caller chooses and verifies the engine (the project's
// engine choice and the pinned engine are the engines area's); turning off
// the Blender import of projects made elsewhere is not built yet. The
// project's import generation is raised before and after each call.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "process/engine_identity.hpp"

namespace zembrook::process {

struct ProjectImport {
    pid_t pid = 0;
    std::string stderr_text;  // UTF-8, invalid bytes replaced
};

// Runs "native_import" under the project's import lock, raising the import
// generation before and after; a run that dies of a signal is run once more ("editor_import_crashed_once:<error>" on
// standard error). A non-zero status gives
// "native_import_failed:<raw status>:<first stderr lines>".
Result<ProjectImport> run_project_import(const EngineExpectation& engine, const std::filesystem::path& project,
                                         int project_fd);

// The first engine error line ("ERROR:" starting before byte 17) that names
// one of the requested files in quotes: "godot_import_failed:<kind>:<message>".
Status find_requested_import_failure(std::string_view engine_stderr, const std::vector<std::string>& requested);

// The success report of a passive import, as JSON text.
std::string passive_import_report(pid_t pid);

}  // namespace zembrook::process
