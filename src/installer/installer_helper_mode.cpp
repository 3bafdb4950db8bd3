#include "installer/installer_helper_mode.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "base/utf8.hpp"

namespace zembrook {
namespace {

// The caller names the result file, so anything may sit at that name: the
// outcome goes only into a regular file (or a new one), never through a
// link, and a named pipe or device is left alone instead of waited on.
void write_outcome(const std::string& path, std::string_view text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return;
    struct stat st {};
    // Truncated only once it is known to be a regular file.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) == 0) {
        while (!text.empty()) {
            ssize_t n = ::write(fd, text.data(), text.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
}

}  // namespace

EarlyModeResult run_installer_helper_mode(std::span<const std::string> args) {
    if (args.size() < 2) return EarlyModeResult::not_handled();
    if (args[1] == "--zembrook-installer-link") return EarlyModeResult::exit_with(kInstallerHelperExitStatus);
    if (args[1] != "--zembrook-installer-check") return EarlyModeResult::not_handled();
    if (args.size() >= 3) {
        constexpr std::string_view kOutcome = "installer_check_windows_only";
        // A failed write changes nothing else: the status is the answer.
        write_outcome(args[2], first_chars(kOutcome, 120));
    }
    return EarlyModeResult::exit_with(kInstallerHelperExitStatus);
}

}  // namespace zembrook
