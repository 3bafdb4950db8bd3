#pragma once
// The name of a game project's own folders in the program's data folder.
// They are named after the game folder's filesystem identity, not its path,
// so a renamed or moved game keeps its state and another game that later
// sits at the same path does not inherit it.

#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "path_policy/fs_identity.hpp"

namespace zembrook {

// "project-<device>-<inode>" in decimal (unlike the identity key, which is
// hex); for another system's identity "project-" and its key with every ":"
// as "-". One path component: no "/" and no ":".
std::string format_project_dir_name(const FilesystemIdentity& identity);

// "<base>/stage-contract-mirror-v1/<project dir name>". Only builds the path.
std::filesystem::path stage_contract_mirror_path(const std::filesystem::path& base, const FilesystemIdentity& identity);

// Least form: this build writes no stage contract mirror yet, so there is
// never a "mirror.json" naming the old identity to rewrite; it answers
// success without touching the folder. The stage contract mirror, when it
// is written, makes this rewrite the record's identity from `from` to `to`.
Status rebind_stage_contract_mirror(const std::filesystem::path& mirror_folder, const FilesystemIdentity& from,
                                    const FilesystemIdentity& to);

}  // namespace zembrook
