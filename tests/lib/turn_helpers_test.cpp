#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "lib/asset_search.hpp"
#include "lib/line_reader.hpp"
#include "lib/turn_helpers.hpp"

namespace zembrook::lib {
namespace {

TEST(TurnLaunchStore, GivesAStoredValueBackOnce) {
    EXPECT_EQ(take_turn_launch("op-never"), std::nullopt);
    store_turn_launch("op-1", codec::Json("first"));
    store_turn_launch("op-1", codec::Json("second"));
    EXPECT_EQ(peek_turn_launch("op-1"), codec::Json("second"));
    EXPECT_EQ(take_turn_launch("op-1"), codec::Json("second"));
    EXPECT_EQ(take_turn_launch("op-1"), std::nullopt);
}

TEST(TurnHelpers, CancelCheckAndMainSceneFailureLine) {
    std::atomic<bool> flag{false};
    EXPECT_TRUE(turn_cancel_check(nullptr).has_value());
    EXPECT_TRUE(turn_cancel_check(&flag).has_value());
    flag = true;
    EXPECT_EQ(turn_cancel_check(&flag).error(), "local_director_cancelled");
    ::testing::internal::CaptureStderr();
    auto failed = log_set_main_scene_failure<int>(fail("scene_missing: gone"));
    auto passed = log_set_main_scene_failure<int>(3);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "set_main_scene_failed:scene_missing: gone\n");
    EXPECT_EQ(failed.error(), "scene_missing: gone");
    EXPECT_EQ(passed.value(), 3);
}

TEST(AssetSearch, AnOlderSearchDoesNotReleaseTheNewerOne) {
    auto first = register_asset_search("chat-1");
    auto second = register_asset_search("chat-1");
    EXPECT_GT(second.sequence, first.sequence);
    release_asset_search(first);
    EXPECT_EQ(newest_asset_search("chat-1"), second.sequence);
    release_asset_search(second);
    EXPECT_EQ(newest_asset_search("chat-1"), std::nullopt);
}

TEST(AssetSearch, DefaultFolderNeedsAnAbsoluteHome) {
    const char* old = std::getenv("HOME");
    std::string saved = old ? old : "";
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(default_assets_folder(), std::filesystem::path("/home/someone/Zembrook/Assets"));
    setenv("HOME", "relative/home", 1);
    EXPECT_EQ(default_assets_folder(), std::nullopt);
    unsetenv("HOME");
    EXPECT_EQ(default_assets_folder(), std::nullopt);
    if (old) setenv("HOME", saved.c_str(), 1);
}

TEST(LineReader, DropsTheLineEndOnly) {
    const char text[] = "one\r\ntwo\n\nthree\r";
    std::FILE* in = fmemopen(const_cast<char*>(text), sizeof text - 1, "r");
    ASSERT_NE(in, nullptr);
    std::vector<std::string> lines;
    for (;;) {
        auto line = read_trimmed_line(in);
        ASSERT_TRUE(line.has_value()) << line.error();
        if (!*line) break;
        lines.push_back(**line);
    }
    std::fclose(in);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three\r"}));
}

}  // namespace
}  // namespace zembrook::lib
