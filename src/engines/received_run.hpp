#pragma once
// A game a friend sent may carry its own GDExtension libraries anywhere in
// its folder or inside its Godot pack. Before such a received run the
// program copies each usable extension description into
// ".zembrook/received-run/extensions/<its game path>" with its library paths
// made absolute, and writes the loader script
// ".zembrook/received-run/zembrook_received_extensions.gd" that loads them;
// the play area registers it as the autoload `ZembrookReceivedExtensions`.
// Whether a friend's native code may load at all is the received play's
// call, made before this runs.
//
// Everything is read and written through the project file layer below the
// held game folder; every path that goes into the script or a copy is
// escaped for the double-quoted string it sits in.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::engines {

inline constexpr std::string_view kReceivedRunFolder = ".zembrook/received-run";
inline constexpr std::string_view kReceivedLoaderScript = ".zembrook/received-run/zembrook_received_extensions.gd";
inline constexpr std::string_view kRuntimeExtension = "res://stage_generated/zembrook_builder.gdextension";
inline constexpr std::uint64_t kExtensionTextMaxBytes = 1024 * 1024;
inline constexpr std::size_t kPackFileMaxBytes = 16 * 1024 * 1024;
inline constexpr std::uint32_t kPackMaxEntries = 1'000'000;
inline constexpr std::uint32_t kPackMaxPathBytes = 4096;

// A game-relative path with "." and ".." resolved; none for a path with a
// backslash, a colon, a double quote or a control character, or one that
// climbs above the game.
std::optional<std::string> normalize_game_relative_path(std::string_view path);

// A [libraries] key that names Linux and no other platform or architecture
// than x86-64.
bool is_linux_library_key(std::string_view key);

// At most 16 MiB of the pack entry whose path (without "res://") equals
// `relative`; none when the pack, its index or the entry cannot be read.
std::optional<std::string> read_game_pack_file(const std::filesystem::path& pack, std::string_view relative);

// The listed "res://" paths now loaded through the loader, or
// "received_extensions_write_failed:<error>".
Result<std::vector<std::string>> prepare_received_run_extensions(const ProjectRootHandle& game,
                                                                 const std::filesystem::path& pack,
                                                                 std::string_view library_prefix);

// The folder a stage add-on is copied from: "<base>/stage-addons/<name>", or
// the repository checkout's "<base>/resources/placeholders/<name>", else the
// first form unresolved.
std::filesystem::path find_stage_addon_source(const std::filesystem::path& base, std::string_view name);

}  // namespace zembrook::engines
