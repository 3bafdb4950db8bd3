#include "process/run_stop_checks.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace zembrook::test {
namespace {

using namespace std::chrono_literals;
using process::StopClock;

TEST(RunStopChecks, HeadlessRunStopsWhenProgressStalls) {
    TempDir dir;
    auto t0 = StopClock::time_point{} + 1h;
    process::HeadlessRunWatch watch{{}, t0, 600s, dir / "progress", {}};
    auto at = [&](StopClock::duration d) { return process::watch_headless_run_progress(watch, t0 + d); };

    EXPECT_FALSE(at(40s)) << "no file yet: only the limit applies";
    write_file(dir / "progress", "+5 1.5");
    EXPECT_FALSE(at(41s));
    write_file(dir / "progress", "5 2.5");  // the value moves, the counter does not
    EXPECT_FALSE(at(70s));
    write_file(dir / "progress", "only-one");
    EXPECT_EQ(at(71s + 1ms).value(), "headless_run_stopped_not_advancing");
    ASSERT_TRUE(watch.state.stall);
    EXPECT_EQ(watch.state.stall->counter, 5u);
    EXPECT_EQ(watch.state.stall->milliseconds_since_change, 30001);

    process::HeadlessRunWatch limited{{}, t0, 10s, std::nullopt, {}};
    EXPECT_FALSE(process::watch_headless_run_progress(limited, t0 + 10s));
    EXPECT_EQ(process::watch_headless_run_progress(limited, t0 + 10s + 1ns).value(), "headless_run_stopped_after_time_up");
    limited.turn_stopped = [] { return true; };
    EXPECT_EQ(process::watch_headless_run_progress(limited, t0).value(), "headless_run_cancelled");
}

TEST(RunStopChecks, ModelRead) {
    auto t0 = StopClock::time_point{} + 1h;
    EXPECT_FALSE(process::watch_model_read({}, t0, t0 + 120s));
    EXPECT_EQ(process::watch_model_read({}, t0, t0 + 120s + 1ms).value(), "model_read_stopped_after_time_up");
    EXPECT_EQ(process::watch_model_read([] { return true; }, t0, t0).value(), "model_read_cancelled");
}

}  // namespace
}  // namespace zembrook::test
