#pragma once
// Healing project folders whose disk came back under another device number.
// A chat records its game folder's identity (device, inode), and the
// program keys its per-project folders and several database records by it.
// When a disk is mounted again under a new device number, the folders keep
// their inodes but every recorded identity on that disk turns stale. The
// heal finds such folders, re-binds them only when that is unambiguous, and
// moves the per-project folders to the new names while rewriting the
// identity in the database, in one transaction per pair and under the
// project's stage lock.
//
// A pass costs one lstat per chat; a folder is bound only when its device
// differs from the recorded one and its inode is the same. The moves
// go through the held data folder and never follow a link; when one fails,
// the moves already made are put back and the transaction rolls back. The
// stage contract mirror's rebind is a least form (see
// runtime/project_dir_name.hpp): no mirror is written yet.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "path_policy/fs_identity.hpp"
#include "state/chat_tables.hpp"
#include "state/sqlite.hpp"

namespace zembrook {

// The number of (old, new) identity pairs healed; 0 when nothing was done.
// Never fails: every problem is one line on standard error
// ("project_folder_renumber_heal_ambiguous:", "…_heal_deferred:",
// "…_heal_failed:", "…_healed:") and the pair is skipped.
std::size_t heal_renumbered_project_folders(const std::filesystem::path& db_path,
                                            const std::filesystem::path& data_folder,
                                            const std::vector<ChatRecord>& chats);

// A chat's folder found at its recorded path with its recorded inode but on
// another device: `from` is the recorded identity, `to` the present one.
struct RenumberCandidate {
    UnixFileIdentity from;
    UnixFileIdentity to;
    std::string folder_path;
};

// The reasons not to re-bind candidate `index`: another candidate moves the
// same old identity elsewhere (disagrees), some candidate's old identity is
// this one's new identity (swapped, as when two folders traded device
// numbers), or a chat of another folder already records the new identity
// (taken).
struct RenumberAmbiguity {
    bool disagrees = false;
    bool swapped = false;
    bool taken = false;
};
RenumberAmbiguity renumber_ambiguity(const std::vector<RenumberCandidate>& candidates, std::size_t index,
                                     const std::vector<ChatRecord>& chats);

// The snapshot's pass: the whole heal when something could have renumbered
// since the last pass that found no candidate (the first pass of the
// process, a mount or unmount since then, a chat list whose folder paths or
// identities differ, or a candidate left unhealed); otherwise nothing. A
// device number changes only when a disk is mounted again, so a steady poll
// costs one poll() of /proc/self/mountinfo and a comparison of the chat list
// instead of one lstat per chat.
std::size_t heal_renumbered_project_folders_when_due(const std::filesystem::path& db_path,
                                                     const std::filesystem::path& data_folder,
                                                     const std::vector<ChatRecord>& chats);

// Rewrites the identity key from `from` to `to` in chats, then in
// director_operations, stage_capability_operations and
// asset_provenance_anchors; the chat rows changed. The caller holds the
// transaction.
Result<std::int64_t> rebind_project_filesystem_identity(sql::Connection& db, const FilesystemIdentity& from,
                                                        const FilesystemIdentity& to);

// The start-up step: opens the database, lists the chats and heals; an open
// or listing failure is "project_folder_renumber_heal_failed:<error>" on
// standard error.
void heal_renumbered_project_folders_at_startup(const std::filesystem::path& db_path,
                                                const std::filesystem::path& data_folder);

}  // namespace zembrook
