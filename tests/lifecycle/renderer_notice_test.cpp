// The one-time ChromeOS renderer notice and its marker in a real data folder.

#include <gtest/gtest.h>

#include <regex>

#include "lifecycle/renderer_notice.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::lifecycle {
namespace {

namespace fs = std::filesystem;

TEST(RendererNotice, DueOnceAfterTheFallbackAndAgainWhenTheMarkerGoes) {
    test::TempDir data;
    const fs::path marker = data / kRendererNoticeMarker;

    EXPECT_FALSE(chromeos_renderer_notice(false, data.path(), true));
    EXPECT_FALSE(fs::exists(marker));

    EXPECT_TRUE(chromeos_renderer_notice(true, data.path(), false));  // only asks
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(chromeos_renderer_notice(true, data.path(), true));
    EXPECT_TRUE(std::regex_match(test::read_file(marker),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
        << test::read_file(marker);
    EXPECT_EQ(fs::status(marker).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(chromeos_renderer_notice(true, data.path(), true));

    fs::remove(marker);
    EXPECT_TRUE(chromeos_renderer_notice(true, data.path(), false));
}

TEST(RendererNotice, AMarkerThatCannotBeKeptLeavesTheAnswer) {
    test::TempDir dir;
    const fs::path not_a_folder = dir / "file";
    test::write_file(not_a_folder, "");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(chromeos_renderer_notice(true, not_a_folder, true));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("chromeos_renderer_notice_not_kept:"), std::string::npos);
}

}  // namespace
}  // namespace zembrook::lifecycle
