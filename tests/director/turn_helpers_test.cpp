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

TEST(TurnHelpers, CancelCheck) {
    std::atomic<bool> flag{false};
    EXPECT_TRUE(turn_cancel_check(nullptr).has_value());
    EXPECT_TRUE(turn_cancel_check(&flag).has_value());
    flag = true;
    EXPECT_EQ(turn_cancel_check(&flag).error(), "local_director_cancelled");
}

}  // namespace
}  // namespace zembrook
