#pragma once
// A game named by the identity of its folder (device and inode), so that a
// renamed or moved game keeps its name: 16 lower-case hexadecimal digits.

#include <string>

#include "path_policy/fs_identity.hpp"

namespace zembrook::lifecycle {

// The first 8 bytes of SHA-256("zembrook-game:" + the identity's key text).
std::string derive_project_game_id(const FilesystemIdentity& identity);

}  // namespace zembrook::lifecycle
