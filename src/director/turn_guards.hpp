#pragma once
// Work on a game that must wait while a director turn runs on it (a commit,
// a pull): the game is known by its folder's identity, so a game reached
// through another path is still recognised and a new folder at an old path
// is not.

#include <filesystem>

#include "base/result.hpp"
#include "director/running_turns.hpp"
#include "path_policy/fs_identity.hpp"

namespace zembrook::director {

// "version_control_turn_running:Wait for the turn running on this game to
// finish, then try again." when a chat of the game has a running turn; the
// database's errors as they are.
Status ensure_no_turn_running_on_game(const std::filesystem::path& db_path, const RunningTurns& turns,
                                      const FilesystemIdentity& game);

}  // namespace zembrook::director
