#pragma once
// The program's own whole files (records, caches and journals in its data
// folder and private run-time folders), read and written one way. Files in
// game projects go through the project file layer (src/path_policy/), not
// through these.
//
// A read opens without following a link at the file itself and without
// blocking, takes only a regular file, and refuses one larger than its cap
// before reading it. A write never shows half a file: the bytes go to a new
// private sibling (mode 0600), are synced, and are renamed over the target
// (a link there is replaced, never followed); the folder is synced after.
// Folders in the path above the file are followed as they are.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zembrook {

enum class OwnFileLinks {
    any,     // a file that another name links to is read like any other
    single,  // "own_file_hard_linked:<path>" unless the file has exactly one name
};

// The whole file, or nothing when it does not exist. Errors:
// "own_file_not_regular:<path>" (a link, pipe, folder, socket or device),
// "own_file_too_large:<path>" (more than `max_bytes`),
// "own_file_unreadable:<path>: <os error>". A file whose content is trusted
// without other proof (a cache of digests) takes `OwnFileLinks::single`, so a
// hard link from elsewhere cannot stand in for it; files written with
// `keep_existing` briefly have two names and are read with `any`.
Result<std::optional<std::string>> read_own_file(const std::filesystem::path& path, std::size_t max_bytes,
                                                 OwnFileLinks links = OwnFileLinks::any);

enum class OwnFileWrite {
    replace,        // the new bytes take the target's place
    keep_existing,  // an existing target stays: "own_file_exists:<path>"
};

// Writes `bytes` as the whole file, mode 0600. Errors:
// "own_file_exists:<path>" (keep_existing only),
// "own_file_unwritable:<path>: <os error>". A failed write leaves no
// temporary behind and the target as it was.
Status write_own_file(const std::filesystem::path& path, std::string_view bytes,
                      OwnFileWrite how = OwnFileWrite::replace);

// Makes the folder (and missing folders above it) with mode 0700. An
// existing folder must be a folder of this user, reached without a link at
// its own name; its mode is narrowed to 0700. Errors:
// "own_folder_is_link:<path>", "own_folder_not_folder:<path>",
// "own_folder_foreign:<path>" (another user's),
// "own_folder_unavailable:<path>: <os error>".
Status create_own_folder(const std::filesystem::path& path);

// The process that made a name of the writer's temporary shape,
// ".<target>.<pid>-<counter>-<16 lower-case hex digits>.tmp" with a
// non-empty target and decimal pid and counter; none for any other name. A
// temporary outlives its write only when the writer was killed, so the
// start-up sweep removes those of processes that no longer run.
std::optional<pid_t> own_file_temporary_writer(std::string_view name);

// The reason inside an error of the functions above, for callers that name
// the path themselves: the OS error text ("No such file or directory (os
// error 2)"), or the code of a refusal ("own_file_not_regular").
std::string_view own_file_error_reason(std::string_view error);

}  // namespace zembrook
