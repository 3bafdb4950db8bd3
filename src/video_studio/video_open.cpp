#include "video_studio/video_open.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/once_slot.hpp"
#include "process/desktop_open.hpp"

namespace zembrook::video_studio {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kHeadBytes = 16;

OnceSlot<std::function<std::vector<fs::path>()>> g_folders;

bool inside(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    fs::path base = fs::canonical(folder, ec);
    if (ec) return false;
    auto rel = file.lexically_relative(base);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

}  // namespace

bool looks_like_video(std::string_view head) {
    auto at = [&](std::size_t offset, std::string_view magic) {
        return head.size() >= offset + magic.size() && head.substr(offset, magic.size()) == magic;
    };
    return at(4, "ftyp") ||                            // MP4, QuickTime, 3GP
           at(0, "\x1a\x45\xdf\xa3") ||                // WebM, Matroska
           (at(0, "RIFF") && at(8, "AVI ")) ||         // AVI
           at(0, std::string_view("\x00\x00\x01\xba", 4));  // MPEG program stream
}

Result<fs::path> video_to_open(const std::string& path, const std::vector<fs::path>& folders) {
    auto missing = [&] { return fail("video_studio_video_missing: " + path); };
    auto refused = [&] { return fail("video_studio_not_a_video: " + path); };
    std::error_code ec;
    fs::path file = fs::canonical(path, ec);
    if (ec) return missing();
    // The resolved file is examined and read, so no link swapped in later is followed.
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return missing();
    struct stat st {};
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::string head(kHeadBytes, '\0');
    ssize_t got = regular ? ::read(fd, head.data(), head.size()) : -1;
    ::close(fd);
    if (!regular) return missing();
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    bool allowed = false;
    for (const auto& folder : folders) allowed = allowed || inside(file, folder);
    if (!allowed || !looks_like_video(head)) return refused();
    return file;
}

void set_video_folders(std::function<std::vector<fs::path>()> folders) { (void)g_folders.set(std::move(folders)); }

Status open_video(const std::string& path) {
    auto folders = g_folders.get();
    auto file = TRY(video_to_open(path, folders && *folders ? (*folders)() : std::vector<fs::path>{}));
    if (auto opened = open_in_default_browser(file.string()); !opened)
        return fail("video_studio_open_failed: " + opened.error());
    return {};
}

}  // namespace zembrook::video_studio
