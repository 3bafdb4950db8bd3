#pragma once
// The person's own folders as the desktop names them (the XDG user-dirs file),
// and the two places derived from them. Computes paths only.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace zembrook {

// The folder named by `key` (for example "XDG_VIDEOS_DIR") in user-dirs.dirs
// of the person's configuration folder; none when unset, relative, or the
// home folder itself (which the desktop uses for "not set").
std::optional<std::filesystem::path> xdg_user_dir(std::string_view key);

// Finished videos: the video folder, else $HOME/Videos, else the application
// data folder's Videos; each followed by "Zembrook".
// "video_studio_videos_folder_unknown: …" when none is known.
Result<std::filesystem::path> resolve_videos_base_folder();

// New games: the documents folder, else $HOME/Documents, followed by
// "Zembrook". "documents_folder_unknown: …" without a home folder.
Result<std::filesystem::path> resolve_documents_games_folder();

}  // namespace zembrook
