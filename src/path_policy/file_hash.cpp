#include "path_policy/file_hash.hpp"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "path_policy/bounded_read.hpp"
#include "path_policy/file_stream.hpp"
#include "path_policy/io_hooks.hpp"
#include "path_policy/rooted_errors.hpp"
#include "path_policy/rooted_path.hpp"
#include "base/hashing.hpp"

namespace zembrook {
namespace {

constexpr std::string_view kIdentityChanged = "project_rooted_hash_identity_changed";

Result<std::string> hash_rooted(const ProjectRootHandle& handle, std::string_view relative,
                                const UnixFileIdentity* expected) {
    RootedParent parent = TRY(open_rooted_parent(handle, relative, false));
    UniqueFd fd(open_rooted_name_for_reading(parent.dir.get(), parent.name.c_str()));
    if (!fd) return fail(rooted_os_error("project_rooted_hash_open_failed", errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(rooted_os_error("project_rooted_hash_metadata_failed", errno));
    if (!S_ISREG(st.st_mode)) return fail("project_rooted_hash_not_a_regular_file");
    if (expected != nullptr && (static_cast<std::uint64_t>(st.st_dev) != expected->device ||
                                static_cast<std::uint64_t>(st.st_ino) != expected->inode)) {
        return fail(std::string(kIdentityChanged));
    }
    Sha256 digest;
    auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kRootedChunkSize);
    while (true) {
        ssize_t n = ::read(fd.get(), buffer.get(), kRootedChunkSize);
        if (n < 0) return fail(rooted_os_error("project_rooted_hash_read_failed", errno));
        if (n == 0) break;
        digest.update(buffer.get(), static_cast<std::size_t>(n));
    }
    return hex_lower(digest.finish());
}

}  // namespace

Result<std::string> hash_rooted_file(const ProjectRootHandle& handle, std::string_view relative) {
    return hash_rooted(handle, relative, nullptr);
}

Result<std::string> hash_rooted_file_expecting(const ProjectRootHandle& handle, std::string_view relative,
                                               const UnixFileIdentity& expected) {
    return hash_rooted(handle, relative, &expected);
}

Result<FileSignature> read_file_signature(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(rooted_os_error("turn_undo_metadata_failed", errno));
    FileSignature signature;
    signature.length = static_cast<std::int64_t>(st.st_size);
    if (st.st_mtim.tv_sec >= 0) {
        unsigned __int128 ns = static_cast<unsigned __int128>(st.st_mtim.tv_sec) * 1'000'000'000u +
                               static_cast<unsigned __int128>(st.st_mtim.tv_nsec);
        signature.modified = ns > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(ns);
    }
    return signature;
}

Result<std::optional<std::string>> hash_rooted_file_with_signature(const ProjectRootHandle& handle,
                                                                   std::string_view relative,
                                                                   const std::optional<CachedFileDigest>& cached) {
    using Answer = std::optional<std::string>;
    // The digest must belong to the file whose signature was taken: a file
    // replaced between the checked open and the hash is hashed again, from
    // a fresh open, a few times before the change is reported.
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        auto stream = open_rooted_read_stream(handle, relative);
        if (!stream) return Answer();
        FileSignature signature = TRY(read_file_signature(stream->file.get()));
        UnixFileIdentity seen{stream->identity.device, stream->identity.inode};
        stream->file.reset();
        if (cached && cached->length == signature.length && cached->modified == signature.modified) {
            return Answer(cached->digest);
        }
        auto digest = hash_rooted_file_expecting(handle, relative, seen);
        if (digest || digest.error() != kIdentityChanged || attempt == kAttempts) {
            if (!digest) return fail(std::move(digest.error()));
            return Answer(std::move(*digest));
        }
        io_hooks().sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace zembrook
