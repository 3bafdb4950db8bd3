#pragma once
// Whole-file writes that are never seen half-written: a fresh temporary
// sibling, made durable, renamed over the target in one step, folder synced.

#include <string_view>

#include "base/result.hpp"
#include "path_policy/fs_identity.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook {

struct AtomicWriteMode {
    enum class Kind {
        Replace,          // the rename replaces whatever has the name
        NoReplace,        // the rename fails when the name exists
        ReplaceExpected,  // replaces only the regular file `expected` names
    };
    Kind kind = Kind::Replace;
    UnixFileIdentity expected{};

    static const AtomicWriteMode Replace;
    static const AtomicWriteMode NoReplace;
    // For a caller that read a file and now writes it back: a file somebody
    // else put at the name meanwhile (or a link, or a folder) is left alone.
    static AtomicWriteMode replace_expected(UnixFileIdentity expected) {
        return AtomicWriteMode{Kind::ReplaceExpected, expected};
    }
};
inline constexpr AtomicWriteMode AtomicWriteMode::Replace{AtomicWriteMode::Kind::Replace, {}};
inline constexpr AtomicWriteMode AtomicWriteMode::NoReplace{AtomicWriteMode::Kind::NoReplace, {}};

Status write_rooted_file_atomic(const ProjectRootHandle& handle, std::string_view relative, std::string_view bytes,
                                AtomicWriteMode mode);

// True when the name is a singly linked regular file on the root's device
// holding exactly `bytes`. Never an error.
bool compare_rooted_file_bytes(const ProjectRootHandle& handle, std::string_view relative, std::string_view bytes);

// Reads the open file from its current position and compares it with `bytes`.
bool compare_rooted_file_content(int fd, std::string_view bytes);

// Writes (Replace) only when the content differs: true when it wrote.
Result<bool> write_rooted_file_if_changed(const ProjectRootHandle& handle, std::string_view relative,
                                          std::string_view bytes);

// "." + name + ".zembrook-tmp-" + a random version-4 UUID; when that would
// pass the system's name limit, ".zembrook-tmp-" + the UUID.
std::string rooted_temporary_name(std::string_view target_name);

}  // namespace zembrook
