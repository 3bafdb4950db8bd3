#include "path_policy/atomic_write.hpp"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "path_policy/file_io.hpp"
#include "path_policy/rooted_errors.hpp"
#include "path_policy/rooted_path.hpp"
#include "base/utf8.hpp"

namespace zembrook {
namespace {

constexpr std::size_t kChunk = 131072;

std::string random_uuid_v4() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The kernel's generator cannot fail once initialised; a missing
            // name source is a broken system, not bad input.
            std::perror("getrandom");
            std::abort();
        }
        filled += static_cast<std::size_t>(n);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text;
}

// The clean-up note of a failed write: empty, or why the temporary stayed.
std::string remove_temporary(int dir_fd, const std::string& temporary) {
    if (::unlinkat(dir_fd, temporary.c_str(), 0) == 0) return {};
    return ";temporary_cleanup_failed=" + os_error_text(errno);
}

std::string write_failure(std::string_view code, std::string_view relative, std::string_view detail,
                          const std::string& note) {
    std::string text(code);
    text += ':';
    text += relative;
    text += ':';
    text += detail;
    text += note;
    return text;
}

bool is_expected_file(int dir_fd, const std::string& name, const UnixFileIdentity& expected) {
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_dev) == expected.device &&
           static_cast<std::uint64_t>(st.st_ino) == expected.inode;
}

// Puts the temporary in place of the expected file. The exchange is one
// step, and what it took out is checked afterwards, so a file swapped in
// between the check and the rename is put back rather than destroyed.
Status replace_expected(int dir_fd, const std::string& temporary, const std::string& target,
                        std::string_view relative, const UnixFileIdentity& expected) {
    constexpr std::string_view kChanged = "project_rooted_replace_identity_changed";
    struct stat st {};
    if (::fstatat(dir_fd, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        int err = errno;
        return fail(write_failure("project_rooted_replace_failed", relative, os_error_text(err),
                                  remove_temporary(dir_fd, temporary)));
    }
    if (!is_expected_file(dir_fd, target, expected)) {
        std::string text(kChanged);
        text += ':';
        text += relative;
        return fail(text + remove_temporary(dir_fd, temporary));
    }
    if (::renameat2(dir_fd, temporary.c_str(), dir_fd, target.c_str(), RENAME_EXCHANGE) != 0) {
        int err = errno;
        if (err != EINVAL) {
            return fail(write_failure("project_rooted_replace_failed", relative, os_error_text(err),
                                      remove_temporary(dir_fd, temporary)));
        }
        // A file system without exchange: the check above is the guard.
        if (::renameat(dir_fd, temporary.c_str(), dir_fd, target.c_str()) != 0) {
            err = errno;
            return fail(write_failure("project_rooted_replace_failed", relative, os_error_text(err),
                                      remove_temporary(dir_fd, temporary)));
        }
        return {};
    }
    if (!is_expected_file(dir_fd, temporary, expected)) {
        ::renameat2(dir_fd, temporary.c_str(), dir_fd, target.c_str(), RENAME_EXCHANGE);
        std::string text(kChanged);
        text += ':';
        text += relative;
        return fail(text + remove_temporary(dir_fd, temporary));
    }
    if (::unlinkat(dir_fd, temporary.c_str(), 0) != 0) {
        return fail(write_failure("project_rooted_replace_failed", relative, os_error_text(errno), {}));
    }
    return {};
}

}  // namespace

std::string rooted_temporary_name(std::string_view target_name) {
    std::string name(".");
    name += utf8_lossy(target_name);
    name += ".zembrook-tmp-";
    name += random_uuid_v4();
    // A legal target name of 205 bytes or more would give a temporary name
    // over the system's limit, and the write would fail for it: such a
    // target gets the short form, without its name.
    if (name.size() > NAME_MAX) return ".zembrook-tmp-" + random_uuid_v4();
    return name;
}

Status write_rooted_file_atomic(const ProjectRootHandle& handle, std::string_view relative, std::string_view bytes,
                                AtomicWriteMode mode) {
    auto components = TRY(split_rooted_relative_path(relative));
    if (components.empty()) return fail(std::string(kPathEmpty));
    UniqueFd dir = TRY(open_rooted_directory_prefix(handle, components, components.size() - 1, true));
    const std::string& target = components.back();
    std::string temporary = rooted_temporary_name(target);
    if (temporary.find('\0') != std::string::npos) return fail("project_rooted_temporary_name_invalid");

    UniqueFd file(::openat(dir.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return fail(rooted_os_error("project_rooted_write_open_failed", errno));
    if (auto written = write_all(file.get(), bytes); !written) {
        file.reset();
        return fail(write_failure("project_rooted_write_failed", relative, written.error(),
                                  remove_temporary(dir.get(), temporary)));
    }
    if (int err = fsync_once(file.get()); err != 0) {
        file.reset();
        return fail(write_failure("project_rooted_write_sync_failed", relative, os_error_text(err),
                                  remove_temporary(dir.get(), temporary)));
    }
    file.reset();

    switch (mode.kind) {
        case AtomicWriteMode::Kind::Replace:
        case AtomicWriteMode::Kind::NoReplace: {
            int rc = mode.kind == AtomicWriteMode::Kind::Replace
                         ? ::renameat(dir.get(), temporary.c_str(), dir.get(), target.c_str())
                         : ::renameat2(dir.get(), temporary.c_str(), dir.get(), target.c_str(), RENAME_NOREPLACE);
            if (rc != 0) {
                int err = errno;
                return fail(write_failure("project_rooted_replace_failed", relative, os_error_text(err),
                                          remove_temporary(dir.get(), temporary)));
            }
            break;
        }
        case AtomicWriteMode::Kind::ReplaceExpected:
            TRY_STATUS(replace_expected(dir.get(), temporary, target, relative, mode.expected));
            break;
    }
    if (auto synced = fsync_with_retry(dir.get()); !synced) return fail(parent_sync_failed(synced.error()));
    return {};
}

bool compare_rooted_file_content(int fd, std::string_view bytes) {
    auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    std::size_t offset = 0;
    while (true) {
        ssize_t n = ::read(fd, buffer.get(), kChunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return offset == bytes.size();
        auto count = static_cast<std::size_t>(n);
        if (offset + count > bytes.size()) return false;
        if (std::memcmp(buffer.get(), bytes.data() + offset, count) != 0) return false;
        offset += count;
    }
}

bool compare_rooted_file_bytes(const ProjectRootHandle& handle, std::string_view relative, std::string_view bytes) {
    auto parent = open_rooted_parent(handle, relative, false);
    if (!parent) return false;
    // Non-blocking, so a named pipe at the name is refused by kind, not waited on.
    UniqueFd file(::openat(parent->dir.get(), parent->name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return false;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != bytes.size() || st.st_nlink != 1 ||
        static_cast<std::uint64_t>(st.st_dev) != handle.device) {
        return false;
    }
    return compare_rooted_file_content(file.get(), bytes);
}

Result<bool> write_rooted_file_if_changed(const ProjectRootHandle& handle, std::string_view relative,
                                          std::string_view bytes) {
    if (compare_rooted_file_bytes(handle, relative, bytes)) return false;
    TRY_STATUS(write_rooted_file_atomic(handle, relative, bytes, AtomicWriteMode::Replace));
    return true;
}

}  // namespace zembrook
