#pragma once
// What the engine chosen for a project can do with the program, as the
// interface shows it: one JSON object (keys in byte order) with the engine's
// path, version, series and .NET flag, whether its editor can host the
// program's tools and chat dock, whether it runs the play runtime, and the
// probe's tier with the capabilities it does not load.
//
// The chosen engine is read with "--version" (which resolves launchers and
// wrappers to the file that runs), verified, and probed through the
// runner, which re-checks that file before every start.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "engines/engine_probe.hpp"
#include "engines/engine_probe_input.hpp"

namespace zembrook::engines {

// The project's series ("4.7") from the first "config/features=" line of
// its project.godot (read through the project file layer, 4 MiB at most).
std::optional<std::string> read_project_feature_version(const std::filesystem::path& project_folder);

// The capability names a probe record does not load: the script table,
// then the class table, each in table order.
std::vector<std::string> missing_probe_capabilities(const EngineProbe& probe);

// The report. `read` is the chosen engine read (its error gives the
// "missing" form); `probe` is what probing it gave, asked only when it read.
codec::Json build_project_engine_report(std::string_view chosen_path, const Result<ReadGodotEngine>& read,
                                        const std::filesystem::path& project_folder,
                                        const std::function<Result<EngineProbe>(const ReadGodotEngine&)>& probe);

// The same with the real probe.
codec::Json project_engine_report(std::string_view chosen_path, const Result<ReadGodotEngine>& read,
                                  const std::filesystem::path& project_folder, const EngineWorkFolders& folders);

// The report of the engine chosen for the project, from the local database
// at `db_path`, with the folders start-up recorded: null when the database
// cannot be opened or no engine is chosen. Blocking (the probe may run the
// engine for minutes the first time).
codec::Json project_engine_report(const std::filesystem::path& db_path, const std::filesystem::path& project_folder);

// Whether the project's chosen engine holds native play back: false with no
// choice (or before start-up recorded the database); true when the engine
// cannot be read or probed, or its probe lacks what the play runtime needs.
// Blocking, as the report.
bool project_engine_lacks_native_play(const std::filesystem::path& project_folder);

}  // namespace zembrook::engines
