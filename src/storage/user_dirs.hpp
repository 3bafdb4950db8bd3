#pragma once
// The person's own folders as the desktop names them (the XDG user-dirs file),
// and the two places derived from them. Computes paths only; creates nothing.
// May wait on the disk (the file, the folders' existence): not for the GTK
// thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace zembrook {

// The largest user-dirs.dirs read; a larger file names no folder.
inline constexpr std::uint64_t kUserDirsMaxBytes = 64 * 1024;

// The folder that `key` (for example "XDG_VIDEOS_DIR") names in user-dirs.dirs
// of the person's configuration folder ($XDG_CONFIG_HOME when absolute, else
// $HOME/.config), when it is an existing folder. The last line assigning the
// key wins, even when its value is malformed. The value must be quoted;
// "\x" stands for x; "$HOME/..." is below the home folder, anything else must
// be absolute. None for an unquoted, relative or empty value, the home folder
// itself, a file that is not a regular UTF-8 file of at most
// kUserDirsMaxBytes (a pipe there is never waited on), or without a home
// folder.
std::optional<std::filesystem::path> xdg_user_dir(std::string_view key);

// Finished videos: the video folder, else $HOME/Videos, else the application
// data folder's Videos; each followed by "Zembrook".
// "video_studio_videos_folder_unknown: …" when none is known.
Result<std::filesystem::path> resolve_videos_base_folder();

// New games: "Zembrook" in the documents folder, else in $HOME/Documents when
// that exists, else in the home folder. "project_parent_unavailable" without
// a home folder (HOME unset, empty, only "/", not UTF-8 or relative).
Result<std::filesystem::path> resolve_documents_games_folder();

}  // namespace zembrook
