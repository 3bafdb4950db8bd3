#include "claude_code/sign_in_page_helper.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace zembrook {

std::filesystem::path sign_in_page_part_path(const std::filesystem::path& page) {
    std::filesystem::path part = page;
    return part.replace_extension("part");
}

EarlyModeResult run_sign_in_page_helper(std::span<const std::string> args) {
    const char* page = std::getenv(kSignInPageVariable);
    if (page == nullptr) return EarlyModeResult::not_handled();
    if (args.size() < 2) return EarlyModeResult::exit_with(1);

    const std::string& address = args[1];
    std::filesystem::path part = sign_in_page_part_path(page);
    // Exclusive: a leftover part file means another hand-off is under way
    // or failed; it is not overwritten.
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return EarlyModeResult::exit_with(1);
    std::size_t done = 0;
    bool ok = true;
    while (done < address.size()) {
        ssize_t n = ::write(fd, address.data() + done, address.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) { ok = false; break; }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    if (!ok || std::rename(part.c_str(), page) != 0) return EarlyModeResult::exit_with(1);
    return EarlyModeResult::exit_with(0);
}

}  // namespace zembrook
