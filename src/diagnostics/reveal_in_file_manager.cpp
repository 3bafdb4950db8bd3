#include "diagnostics/reveal_in_file_manager.hpp"

#include "process/desktop_open.hpp"

namespace zembrook {

Status reveal_in_file_manager(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::is_directory(path, ec) ? path : path.parent_path();
    auto opened = open_with_desktop(folder.string());
    if (!opened) return fail("reveal_failed: " + opened.error());
    return {};
}

}  // namespace zembrook
