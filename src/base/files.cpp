#include "base/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "base/utf8.hpp"

namespace zembrook {

std::optional<FileTail> read_file_tail(const std::filesystem::path& path, std::size_t count) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<FileTail> result;
    if (::fstat(fd, &st) == 0) {
        auto size = static_cast<std::uint64_t>(st.st_size);
        std::uint64_t offset = size > count ? size - count : 0;
        std::string bytes;
        bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(count, size)));
        std::size_t filled = 0;
        bool failed = false;
        while (filled < bytes.size()) {
            ssize_t n = ::pread(fd, bytes.data() + filled, bytes.size() - filled, static_cast<off_t>(offset + filled));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) { failed = true; break; }
            if (n == 0) break;
            filled += static_cast<std::size_t>(n);
        }
        if (!failed) {
            bytes.resize(filled);
            result = FileTail{size, utf8_lossy(bytes)};
        }
    }
    ::close(fd);
    return result;
}

bool read_exact_at(int fd, std::uint64_t offset, void* into, std::size_t size) {
    auto* bytes = static_cast<char*>(into);
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<std::int64_t> read_modified_ms(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    if (st.st_mtim.tv_sec < 0) return std::nullopt;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t seconds = st.st_mtim.tv_sec;
    std::int64_t millis = st.st_mtim.tv_nsec / 1'000'000;
    if (seconds > (kMax - millis) / 1000) return std::nullopt;
    return seconds * 1000 + millis;
}

}  // namespace zembrook
