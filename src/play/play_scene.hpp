#pragma once
// The scene a chat's game is asked to run or start with: the text checked,
// the chat's folder bound against the identity recorded with the chat, and
// the scene file looked for below it. Shared by starting a run on a chosen
// scene and by making a scene the game's main scene.
//
// The scene must stay inside the game: its path is walked from the bound
// folder without following links; a link is accepted only when it leads to
// a regular file inside the folder.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zembrook::play {

// The longest scene path taken, in bytes after "res://".
inline constexpr std::size_t kScenePathLimit = 4096;

// The "res://" path below a game, for a text trimmed of white space: longer
// than "res://", no ".." anywhere, no empty or "." component, no leading
// "/", valid UTF-8 without control characters, double quotes or
// backslashes, at most kScenePathLimit bytes. None when the text is refused.
std::optional<std::string_view> checked_scene_path(std::string_view trimmed);

// None for a missing or blank scene text; "res://<path>" of a scene file
// that exists in the chat's game. Errors: "play_scene_invalid" (checked
// before the database is opened), the database's, "chat_not_found", the
// folder binding's (marked "project_folder_missing:" when the folder is
// gone), "play_scene_outside_project" (a link that leaves the game) and
// "play_scene_missing" (nothing, a folder, or no regular file there).
// Blocking.
Result<std::optional<std::string>> resolve_chat_play_scene(const std::filesystem::path& db_path,
                                                           std::string_view chat_id,
                                                           std::optional<std::string_view> scene);

}  // namespace zembrook::play
