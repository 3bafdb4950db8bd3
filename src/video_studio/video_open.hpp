#pragma once
// Opening a finished or working video in the person's player. Only a video
// file is handed to the desktop's opener: a regular file, recognised as a
// video by its first bytes (MP4 and QuickTime, WebM and Matroska, AVI,
// MPEG), lying inside one of the folders the video studio writes. Any other
// path is refused, so the opener is never asked to start a ".desktop" file,
// a script or a program.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace zembrook::video_studio {

// The folders the video studio writes (its work folder, the finished
// videos' folder), told once by the composition root, which knows where
// storage keeps them; asked afresh at each open, since they can move.
void set_video_folders(std::function<std::vector<std::filesystem::path>()> folders);

// The command's body: the video opened with the desktop's opener, or
// "video_studio_video_missing: ", "video_studio_not_a_video: " or
// "video_studio_open_failed: " and the detail.
Status open_video(const std::string& path);

// Whether the bytes begin like a video file.
bool looks_like_video(std::string_view head);

// The video's canonical path when it may be opened: "video_studio_video_missing: <path>"
// when it is no regular file or cannot be examined, "video_studio_not_a_video: <path>"
// when it is outside the folders or not a video.
Result<std::filesystem::path> video_to_open(const std::string& path, const std::vector<std::filesystem::path>& folders);

}  // namespace zembrook::video_studio
