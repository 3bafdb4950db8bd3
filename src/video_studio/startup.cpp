#include "video_studio/startup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>

namespace zembrook::video_studio {

void on_main_window_focused() {}
void stop_video_studio_at_exit(const std::filesystem::path&) {}

void write_gdignore(const std::filesystem::path& folder) {
    auto report = [&] { std::fprintf(stderr, "gdignore_unwritten:%s\n", folder.c_str()); };
    std::error_code ec;
    if (std::filesystem::is_regular_file(folder / ".gdignore", ec)) return;
    // Prove the folder takes a new file before writing the marker, so a
    // read-only folder is reported as such rather than as a half write.
    std::random_device random;
    auto probe = folder / (".zembrook-write-probe-" + std::to_string(random()));
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return report();
    ::close(fd);
    std::filesystem::remove(probe, ec);
    fd = ::open((folder / ".gdignore").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return report();
    ::close(fd);
}

FootageReply serve_footage_request(std::string_view) { return {404, "text/plain", "footage_not_found"}; }

}  // namespace zembrook::video_studio
