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

}  // namespace zembrook
