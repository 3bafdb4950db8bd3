#include "path_policy/file_io.hpp"

#include <cerrno>
#include <unistd.h>

#include "base/os_error.hpp"
#include "path_policy/io_hooks.hpp"
#include "path_policy/rooted_errors.hpp"

namespace zembrook {

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    const IoHooks& io = io_hooks();
    while (!bytes.empty()) {
        ssize_t n = io.write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        if (n == 0) return std::unexpected(std::string(kWriteZeroDescription));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<std::string, int> read_to_end(int fd, std::uint64_t limit) {
    std::string bytes;
    char chunk[65536];
    while (true) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (n == 0) return bytes;
        if (bytes.size() + static_cast<std::uint64_t>(n) > limit) return std::unexpected(EFBIG);
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

int fsync_once(int fd) {
    const IoHooks& io = io_hooks();
    while (io.fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace zembrook
