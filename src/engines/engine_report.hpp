#pragma once
// What the engine chosen for a project can do with the program, as the
// interface shows it: one JSON object (keys in byte order) with the engine's
// path, version, series and .NET flag, whether its editor can host the
// program's tools and chat dock, whether it runs the play runtime, and the
// probe's tier with the capabilities it does not load.
//
// Least form: looking up the choice in the local database and reading the
// chosen engine's version belong to engine discovery, which hands this the
// chosen path as stored and the outcome of reading it.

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

}  // namespace zembrook::engines
