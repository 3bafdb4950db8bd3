#include "video_studio/startup.hpp"

#include <cstdio>

#include "base/own_files.hpp"

namespace zembrook::video_studio {

void on_main_window_focused() {}
void stop_video_studio_at_exit(const std::filesystem::path&) {}

void write_gdignore(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::symlink_status(folder / ".gdignore", ec).type() == std::filesystem::file_type::regular) return;
    if (!write_own_file(folder / ".gdignore", ""))
        std::fprintf(stderr, "gdignore_unwritten:%s\n", folder.c_str());
}

FootageReply serve_footage_request(std::string_view) { return {404, "text/plain", "footage_not_found"}; }

}  // namespace zembrook::video_studio
