#include "base/os_error.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/wait.h>

#include <fmt/format.h>

namespace zembrook {

std::string os_error_text(int errnum) {
    const char* message = strerrordesc_np(errnum);
    if (message == nullptr) return fmt::format("Unknown error {} (os error {})", errnum, errnum);
    return fmt::format("{} (os error {})", message, errnum);
}

std::string last_os_error() { return os_error_text(errno); }

std::string exit_status_text(int wait_status) {
    if (WIFEXITED(wait_status)) return fmt::format("exit status: {}", WEXITSTATUS(wait_status));
    if (WIFSIGNALED(wait_status)) {
        int sig = WTERMSIG(wait_status);
        const char* abbrev = sigabbrev_np(sig);
        std::string text = abbrev != nullptr ? fmt::format("signal: {} (SIG{})", sig, abbrev)
                                             : fmt::format("signal: {}", sig);
        if (WCOREDUMP(wait_status)) text += " (core dumped)";
        return text;
    }
    if (WIFSTOPPED(wait_status)) {
        int sig = WSTOPSIG(wait_status);
        const char* abbrev = sigabbrev_np(sig);
        return abbrev != nullptr ? fmt::format("stopped (not terminated) by signal: {} (SIG{})", sig, abbrev)
                                 : fmt::format("stopped (not terminated) by signal: {}", sig);
    }
    return fmt::format("unrecognized wait status: {} {:#x}", wait_status, wait_status);
}

std::string_view os_error_kind_text(int errnum) {
    switch (errnum) {
        case ENOENT: return "entity not found";
        case EPERM:
        case EACCES: return "permission denied";
        case ECONNREFUSED: return "connection refused";
        case ECONNRESET: return "connection reset";
        case EHOSTUNREACH: return "host unreachable";
        case ENETUNREACH: return "network unreachable";
        case ECONNABORTED: return "connection aborted";
        case ENOTCONN: return "not connected";
        case EADDRINUSE: return "address in use";
        case EADDRNOTAVAIL: return "address not available";
        case ENETDOWN: return "network down";
        case EPIPE: return "broken pipe";
        case EEXIST: return "entity already exists";
        case EAGAIN: return "operation would block";
        case ENOTDIR: return "not a directory";
        case EISDIR: return "is a directory";
        case ENOTEMPTY: return "directory not empty";
        case EROFS: return "read-only filesystem or storage medium";
        case ELOOP: return "filesystem loop or indirection limit (e.g. symlink loop)";
        case ESTALE: return "stale network file handle";
        case EINVAL: return "invalid input parameter";
        case ETIMEDOUT: return "timed out";
        case ENOSPC: return "no storage space";
        case ESPIPE: return "seek on unseekable file";
        case EDQUOT: return "filesystem quota exceeded";
        case EFBIG: return "file too large";
        case EBUSY: return "resource busy";
        case ETXTBSY: return "executable file busy";
        case EDEADLK: return "deadlock";
        case EXDEV: return "cross-device link or rename";
        case EMLINK: return "too many links";
        case ENAMETOOLONG: return "invalid filename";
        case E2BIG: return "argument list too long";
        case EINTR: return "operation interrupted";
        case ENOSYS: return "unsupported";
        case ENOMEM: return "out of memory";
        default: return "uncategorized error";
    }
}

std::optional<std::int64_t> os_error_number(std::string_view error) {
    constexpr std::string_view kMarker = "(os error ";
    auto at = error.find(kMarker);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t i = at + kMarker.size();
    bool negative = i < error.size() && error[i] == '-';
    if (negative) ++i;
    std::int64_t number = 0;
    std::size_t digits = 0;
    for (; i < error.size() && error[i] >= '0' && error[i] <= '9' && digits < 18; ++i, ++digits)
        number = number * 10 + (error[i] - '0');
    if (digits == 0) return std::nullopt;
    return negative ? -number : number;
}

}  // namespace zembrook
