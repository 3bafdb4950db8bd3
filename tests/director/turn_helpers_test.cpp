#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "director/turn_helpers.hpp"

namespace zembrook {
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

}  // namespace
}  // namespace zembrook
