#pragma once
// Content digests of project files: how the export and turn undo tell
// whether a file changed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/fs_identity.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook {

struct FileSignature {
    std::int64_t length = 0;
    std::uint64_t modified = 0;  // ns since the epoch, clamped; 0 before 1970
    bool operator==(const FileSignature&) const = default;
};

struct CachedFileDigest {
    std::string digest;
    std::int64_t length = 0;
    std::uint64_t modified = 0;
};

// SHA-256 of a regular file below the root as 64 lowercase hex digits.
Result<std::string> hash_rooted_file(const ProjectRootHandle& handle, std::string_view relative);

// The same, refusing ("project_rooted_hash_identity_changed") a file that is
// not the one with `expected` identity.
Result<std::string> hash_rooted_file_expecting(const ProjectRootHandle& handle, std::string_view relative,
                                               const UnixFileIdentity& expected);

Result<FileSignature> read_file_signature(int fd);

// The turn-undo form: a name that is not a proper project file counts as
// absent (none); an unchanged signature reuses the cached digest.
Result<std::optional<std::string>> hash_rooted_file_with_signature(const ProjectRootHandle& handle,
                                                                   std::string_view relative,
                                                                   const std::optional<CachedFileDigest>& cached);

}  // namespace zembrook
