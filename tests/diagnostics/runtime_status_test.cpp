// The Godot runtime's status as the commands answer it: pending until the
// first warm-up ends, then what each warm-up found.

#include "diagnostics/runtime_status.hpp"

#include <gtest/gtest.h>

namespace zembrook {
namespace {

TEST(GodotRuntimeStatus, FollowsEachWarmUp) {
    EXPECT_EQ(codec::write(godot_runtime_status()), R"({"state":"pending","reason":null})");
    record_godot_runtime_warm_up(GodotRuntimeFailure::timed_out);
    EXPECT_EQ(codec::write(godot_runtime_status()), R"({"state":"unavailable","reason":"timed_out"})");
    record_godot_runtime_warm_up(GodotRuntimeFailure::closed_during_warm);
    EXPECT_EQ(codec::write(godot_runtime_status()), R"({"state":"unavailable","reason":"closed_during_warm"})");
    record_godot_runtime_warm_up(std::nullopt);
    EXPECT_EQ(codec::write(godot_runtime_status()), R"({"state":"ready","reason":null})");
}

}  // namespace
}  // namespace zembrook
