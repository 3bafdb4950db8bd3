#include "base/own_files.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>

#include <fmt/format.h>

#include "base/os_error.hpp"
#include "base/paths.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;

// Closes on every path out.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // The close's own result: a delayed write error shows here.
    int close() {
        int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

std::string failure(std::string_view code, const fs::path& path) {
    return fmt::format("{}:{}", code, path_to_display_string(path));
}

std::string failure(std::string_view code, const fs::path& path, int errnum) {
    return fmt::format("{}:{}: {}", code, path_to_display_string(path), os_error_text(errnum));
}

// A sibling name no other writer picks: the process, a counter for threads
// of this process, and random bits for a reused process number.
std::string temporary_name(const std::string& target_name) {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) random = 0;
    return fmt::format(".{}.{}-{}-{:016x}.tmp", target_name, ::getpid(), counter.fetch_add(1), random);
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// mkdir -p with mode 0700: what already exists is followed and left as it
// is. 0 or the errno of the failure.
int make_missing_folders(const fs::path& path) {
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return 0;
    if (errno != ENOENT || !path.has_parent_path() || path.parent_path() == path) return errno;
    if (int errnum = make_missing_folders(path.parent_path()); errnum != 0) return errnum;
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return 0;
    return errno;
}

// A run of 1 to `most` decimal digits at the end of `text`, taken off it.
std::optional<std::uint64_t> take_temporary_name_digits(std::string_view& text, std::size_t most) {
    std::size_t digits = 0;
    while (digits < text.size() && digits < most + 1 && text[text.size() - 1 - digits] >= '0' &&
           text[text.size() - 1 - digits] <= '9')
        ++digits;
    if (digits == 0 || digits > most) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text.substr(text.size() - digits)) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    text.remove_suffix(digits);
    return value;
}

}  // namespace

std::optional<pid_t> own_file_temporary_writer(std::string_view name) {
    constexpr std::string_view kSuffix = ".tmp";
    constexpr std::size_t kRandomDigits = 16;
    if (!name.starts_with('.') || !name.ends_with(kSuffix)) return std::nullopt;
    std::string_view rest = name.substr(1, name.size() - 1 - kSuffix.size());
    if (rest.size() < kRandomDigits + 1) return std::nullopt;
    for (char c : rest.substr(rest.size() - kRandomDigits))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    rest.remove_suffix(kRandomDigits);
    if (!rest.ends_with('-')) return std::nullopt;
    rest.remove_suffix(1);
    if (!take_temporary_name_digits(rest, 20) || !rest.ends_with('-')) return std::nullopt;
    rest.remove_suffix(1);
    auto pid = take_temporary_name_digits(rest, 10);
    if (!pid || *pid == 0 || *pid > 0x7fffffff || !rest.ends_with('.')) return std::nullopt;
    rest.remove_suffix(1);
    if (rest.empty()) return std::nullopt;
    return static_cast<pid_t>(*pid);
}

Result<std::optional<std::string>> read_own_file(const fs::path& path, std::size_t max_bytes, OwnFileLinks links) {
    using Found = std::optional<std::string>;
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        int errnum = errno;
        if (errnum == ENOENT) return Found{};
        // ELOOP: a link at the name; ENXIO: a socket.
        if (errnum == ELOOP || errnum == ENXIO) return fail(failure("own_file_not_regular", path));
        return fail(failure("own_file_unreadable", path, errnum));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(failure("own_file_unreadable", path, errno));
    if (!S_ISREG(st.st_mode)) return fail(failure("own_file_not_regular", path));
    if (links == OwnFileLinks::single && st.st_nlink != 1) return fail(failure("own_file_hard_linked", path));
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return fail(failure("own_file_too_large", path));

    // Read to the end: the file may have grown since fstat, up to the cap.
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > max_bytes) return fail(failure("own_file_too_large", path));
            bytes.resize(std::min(max_bytes + 1, bytes.size() * 2));
        }
        ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(failure("own_file_unreadable", path, errno));
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > max_bytes) return fail(failure("own_file_too_large", path));
    bytes.resize(filled);
    return Found{std::move(bytes)};
}

Status write_own_file(const fs::path& path, std::string_view bytes, OwnFileWrite how) {
    constexpr std::string_view kUnwritable = "own_file_unwritable";
    const std::string name = path.filename().native();
    if (name.empty() || name == "." || name == "..") return fail(failure(kUnwritable, path, EISDIR));
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return fail(failure(kUnwritable, path, errno));

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        temporary = temporary_name(name);
        fd = ::openat(dir.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(failure(kUnwritable, path, errno));
    Fd file(fd);
    auto give_up = [&](int errnum) {
        ::unlinkat(dir.get(), temporary.c_str(), 0);
        return fail(failure(kUnwritable, path, errnum));
    };
    // The creation mask may take bits away; the mode is exactly 0600.
    if (::fchmod(file.get(), 0600) != 0) return give_up(errno);
    if (!write_all(file.get(), bytes)) return give_up(errno);
    if (::fsync(file.get()) != 0) return give_up(errno);
    if (file.close() != 0) return give_up(errno);

    if (how == OwnFileWrite::replace) {
        if (::renameat(dir.get(), temporary.c_str(), dir.get(), name.c_str()) != 0) return give_up(errno);
    } else {
        // A hard link never replaces what is there.
        if (::linkat(dir.get(), temporary.c_str(), dir.get(), name.c_str(), 0) != 0) {
            int errnum = errno;
            ::unlinkat(dir.get(), temporary.c_str(), 0);
            if (errnum == EEXIST) return fail(failure("own_file_exists", path));
            return fail(failure(kUnwritable, path, errnum));
        }
        ::unlinkat(dir.get(), temporary.c_str(), 0);
    }
    // The rename is durable only once the folder is; some file systems
    // cannot sync a folder (EINVAL) and keep it durable by themselves.
    if (::fsync(dir.get()) != 0 && errno != EINVAL) return fail(failure(kUnwritable, path, errno));
    return {};
}

Status create_own_folder(const fs::path& path) {
    constexpr std::string_view kUnavailable = "own_folder_unavailable";
    if (path.empty()) return fail(failure(kUnavailable, path, ENOENT));
    if (int errnum = make_missing_folders(path); errnum != 0) return fail(failure(kUnavailable, path, errnum));
    Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        int errnum = errno;
        if (errnum == ELOOP) return fail(failure("own_folder_is_link", path));
        if (errnum == ENOTDIR) {
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return fail(failure("own_folder_is_link", path));
            return fail(failure("own_folder_not_folder", path));
        }
        return fail(failure(kUnavailable, path, errnum));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(failure(kUnavailable, path, errno));
    if (st.st_uid != ::geteuid()) return fail(failure("own_folder_foreign", path));
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) return fail(failure(kUnavailable, path, errno));
    return {};
}

std::string_view own_file_error_reason(std::string_view error) {
    std::string_view code = error.substr(0, error.find(':'));
    bool os_failure = code.ends_with("_unreadable") || code.ends_with("_unwritable") || code.ends_with("_unavailable");
    // OS error texts hold no ": ", so the last one ends the path.
    std::size_t at = error.rfind(": ");
    if (!os_failure || at == std::string_view::npos) return code;
    return error.substr(at + 2);
}

}  // namespace zembrook
