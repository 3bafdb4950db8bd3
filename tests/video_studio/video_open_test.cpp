// Only videos, by their first bytes, from the video studio's folders reach
// the desktop's opener.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "video_studio/video_open.hpp"

namespace zembrook::video_studio {
namespace {

namespace fs = std::filesystem;

const std::string kMp4 = std::string("\0\0\0\x18" "ftypisom", 12) + "rest";
const std::string kWebm = "\x1a\x45\xdf\xa3 webm";

TEST(VideoOpen, OpensOnlyVideosFromTheStudiosFolders) {
    test::TempDir dir;
    fs::create_directories(dir / "videos/sub");
    fs::create_directories(dir / "other");
    test::write_file(dir / "videos/sub/cut.mp4", kMp4);
    test::write_file(dir / "videos/cut.webm", kWebm);
    test::write_file(dir / "videos/run.desktop", "[Desktop Entry]\nExec=sh\n");
    test::write_file(dir / "videos/script.mp4", "#!/bin/sh\necho hi\n");
    test::write_file(dir / "other/cut.mp4", kMp4);
    fs::create_symlink(dir / "other/cut.mp4", dir / "videos/link.mp4");
    fs::create_symlink(dir / "videos/sub/cut.mp4", dir / "other/inward.mp4");
    std::vector<fs::path> folders{dir / "videos"};

    struct Case { fs::path path; std::string error; };
    const Case cases[] = {
        {dir / "videos/sub/cut.mp4", ""},
        {dir / "videos/cut.webm", ""},
        {dir / "other/inward.mp4", ""},  // a link to a video inside: its target opens
        {dir / "videos/run.desktop", "video_studio_not_a_video: "},
        {dir / "videos/script.mp4", "video_studio_not_a_video: "},
        {dir / "other/cut.mp4", "video_studio_not_a_video: "},
        {dir / "videos/link.mp4", "video_studio_not_a_video: "},
        {dir / "videos/../other/cut.mp4", "video_studio_not_a_video: "},
        {dir / "videos/sub", "video_studio_video_missing: "},
        {dir / "videos/none.mp4", "video_studio_video_missing: "},
    };
    for (const auto& c : cases) {
        auto file = video_to_open(c.path.string(), folders);
        if (c.error.empty()) EXPECT_TRUE(file) << c.path << " " << file.error();
        else EXPECT_EQ(file ? std::string("opened") : file.error(), c.error + c.path.string()) << c.path;
    }
}

TEST(VideoOpen, HandsTheResolvedVideoToTheOpener) {
    test::TempDir dir;
    fs::create_directories(dir / "videos");
    test::write_file(dir / "videos/cut.mp4", kMp4);
    std::string old_path = std::getenv("PATH");
    setenv("PATH", (test::fakes_dir() + ":" + old_path).c_str(), 1);
    setenv("XDG_OPEN_STANDIN_LOG", (dir / "opened.txt").c_str(), 1);
    set_video_folders([&] { return std::vector<fs::path>{dir / "videos"}; });
    auto opened = open_video((dir / "videos/./cut.mp4").string());
    auto refused = open_video((dir / "opened.txt").string());
    setenv("PATH", old_path.c_str(), 1);
    unsetenv("XDG_OPEN_STANDIN_LOG");
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(test::read_file(dir / "opened.txt"), (dir / "videos/cut.mp4").string() + "\n");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("video_studio_not_a_video: ")) << refused.error();
}

}  // namespace
}  // namespace zembrook::video_studio
