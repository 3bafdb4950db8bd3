#pragma once
// The engine list the engines screen shows: the app's own engine first, then
// the engines the creator located (a located engine that no longer answers
// stays, marked missing), then the ones found on disk and not hidden; each
// kind newest first. Every engine is asked its version once per list, one
// after the other; an engine reachable through several paths (same key) is
// asked once.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "codec/godot_engine_entry.hpp"
#include "engines/godot_version.hpp"
#include "state/sqlite.hpp"

namespace zembrook::engines {

codec::GodotEngineEntry make_godot_engine_entry(const std::filesystem::path& path, const GodotVersion& version,
                                                std::string source, std::optional<std::string> found_by);
// A bundled entry from a version text; none when the text does not parse.
std::optional<codec::GodotEngineEntry> godot_engine_entry_from_version_text(
    const std::optional<std::filesystem::path>& path, std::string_view version_text);
// A located engine whose version cannot be read any more.
codec::GodotEngineEntry missing_located_engine_entry(std::string path_text);

// The app's own engine below the resources folder: its path and version;
// its path and the built-in version when the version cannot be read; an
// empty path and the built-in version when the engine is not available.
codec::GodotEngineEntry pinned_godot_engine_entry(const std::filesystem::path& resources_folder);

// Errors: the row reads' ("godot_engines_unreadable:...").
Result<std::vector<codec::GodotEngineEntry>> list_godot_engines(sql::Connection& db,
                                                                const codec::GodotEngineEntry& pinned);

// Newest first by major, minor, patch; at equal numbers .NET first; stable.
void sort_godot_engines_newest_first(std::vector<codec::GodotEngineEntry>& entries);

}  // namespace zembrook::engines
