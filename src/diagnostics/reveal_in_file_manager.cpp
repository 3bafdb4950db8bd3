#include "diagnostics/reveal_in_file_manager.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

#include "base/named_thread.hpp"
#include "base/os_error.hpp"

extern char** environ;

namespace zembrook {

Status reveal_in_file_manager(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::is_directory(path, ec) ? path : path.parent_path();
    std::string program = "xdg-open";
    std::string argument = folder.string();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) return fail("reveal_failed: " + os_error_text(rc));
    // Not waited for; a thread of its own reaps it so no zombie stays behind.
    auto reaper = spawn_named_thread("reveal-reaper", [pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    });
    (void)reaper;
    return {};
}

}  // namespace zembrook
