#pragma once
// An engine's version, asked of the engine itself with "--version". A file
// that answers no line reading as a Godot version is not an engine. The read
// starts the very file that passed the header check (a script or an
// AppImage is refused before anything runs), reads its output while it runs
// (64 KiB at most) and kills its whole group when it ends, floods or is
// still running after 15 s, so nothing it started outlives the call.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "runtime/resource_tree.hpp"

namespace zembrook::engines {

struct GodotVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;  // 0 when the text gives none
    std::string status;       // ASCII letters and digits, never empty: "stable", "rc2"
    bool dotnet = false;      // "mono" after the status

    bool operator==(const GodotVersion&) const = default;
};

struct EngineVersionRead {
    std::filesystem::path executable;  // what was run, after snap and wrapper resolution
    GodotVersion version;
    FileIdentity identity;  // of the very file that ran, taken from its open descriptor
};

// Errors, in the order they can arise: "developer_godot_snap_unresolved",
// "godot_engine_not_found" (not a regular file), "godot_engine_unreadable:<error>"
// (cannot be opened or started), "developer_godot_script",
// "developer_godot_appimage", "developer_godot_unreadable:<error>",
// "godot_engine_version_timed_out", "godot_engine_not_godot" (no version
// line, output that is not UTF-8, or more output than an engine prints).
// Blocks for as long as the engine runs; never on an event-loop thread.
Result<EngineVersionRead> read_godot_version(const std::filesystem::path& engine);

// The same with another time limit (tests of the time-out).
Result<EngineVersionRead> read_godot_version_within(const std::filesystem::path& engine,
                                                    std::chrono::milliseconds limit);

inline constexpr std::chrono::milliseconds kVersionReadLimit{15000};
inline constexpr std::size_t kVersionOutputCap = 64 * 1024;

// One line of "--version" output, trimmed: "4.2.2.stable.mono.official.15073afe3".
std::optional<GodotVersion> parse_godot_version(std::string_view text);

// "4.3", "4.2.2", "4.4-dev2".
std::string format_godot_version(const GodotVersion& version);

// "4.3" for 4.3.1 as well.
std::string godot_version_series(const GodotVersion& version);

}  // namespace zembrook::engines
