#pragma once
// Finding Godot engines the creator installed without telling us where: by
// file names and types only (whether a file really is an engine is settled
// when its version is read), in PATH, $GODOT, ~/.gdvm, ~/Desktop and
// ~/Downloads. Also what is actually started for an engine path: the real
// program inside a snap for a snap launcher, the sibling of a Windows
// console wrapper. Everything here blocks on the file system and keeps no
// state; it runs on blocking workers.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace zembrook::engines {

struct EngineCandidate {
    std::filesystem::path path;  // raw bytes, not necessarily UTF-8
    std::string source;          // "path", "godotenv", "gdvm" or "folder"
};

// Candidates in discovery order: PATH (godot, then godot4 per folder),
// $GODOT, ~/.gdvm (3 levels), ~/Desktop then ~/Downloads (2 levels each);
// snap launchers replaced by their program. Not sorted, not de-duplicated.
// The home folder is $USERPROFILE when set and not empty, else $HOME.
std::vector<EngineCandidate> find_godot_engines();

// The name (ASCII letters lower-cased, valid UTF-8, 5 bytes or more) starts
// with "godot" and the path is a regular file, links followed.
bool is_godot_executable_name(const std::filesystem::path& path);

// Appends the candidates below `folder`, depth first in listing order. A
// subfolder is entered while `depth` is above 0; a link to a folder never.
void scan_folder_for_godot(const std::filesystem::path& folder, unsigned depth, const std::string& source,
                           std::vector<EngineCandidate>& out);

inline constexpr std::string_view kSnapUnresolved = "developer_godot_snap_unresolved";

// A snap launcher resolved to its program, a launcher whose app has no
// usable command (kSnapUnresolved), or no launcher at all.
struct SnapResolved {
    std::filesystem::path path;
};
struct SnapUnresolved {};
struct NotSnapLauncher {};
using SnapOutcome = std::variant<SnapResolved, SnapUnresolved, NotSnapLauncher>;
SnapOutcome resolve_snap_godot(const std::filesystem::path& path);

// The relative path of `app`'s command in a snap description ("meta/snap.yaml"),
// read by a line scanner for the few shapes it needs; none when there is no
// usable one (absolute, climbing, or not found).
std::optional<std::string> find_snap_app_command(std::string_view snap_yaml, std::string_view app);

// The program to start for an engine path. Error: kSnapUnresolved.
Result<std::filesystem::path> resolve_godot_executable(const std::filesystem::path& path);

// Bounds of the walk: link hops of a launcher chain, the size of a snap
// description read.
inline constexpr int kMaxSnapLinkHops = 40;
inline constexpr std::uint64_t kMaxSnapYamlBytes = 1024 * 1024;

}  // namespace zembrook::engines
