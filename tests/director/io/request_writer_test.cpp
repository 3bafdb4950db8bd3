#include "director/io/request_writer.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include "director/process/coordinator_group.hpp"
#include "process/stdin_feeder.hpp"

namespace zembrook::director {
namespace {

SharedCoordinatorChild start(std::vector<std::string> argv, const CoordinatorLimits& limits = {}) {
    process::ignore_broken_pipe_signal();
    process::SpawnRequest request;
    request.program = argv.front();
    request.argv = std::move(argv);
    request.stdin_pipe = true;
    auto started = process::spawn_child(request);
    EXPECT_TRUE(started) << started.error();
    auto child = make_coordinator_child(std::move(*started), limits);
    auto readers = start_coordinator_readers(child);
    EXPECT_TRUE(readers) << readers.error();
    return child;
}

// Ends the child and its readers whatever the test did.
void finish(const SharedCoordinatorChild& child) {
    {
        std::lock_guard lock(child->mutex);
        if (!child->state.exited()) ::kill(-child->pid, SIGKILL);
    }
    auto stopped = stop_coordinator_group(child->pid, child);
    EXPECT_TRUE(stopped) << stopped.error();
    std::lock_guard lock(child->mutex);
    (void)drain_director_pipe(child->state.error_readers, std::chrono::seconds(2));  // joined for the record's end
    if (child->state.output && child->state.output->thread) child->state.output->thread->join();
}

const std::string kMiB(1 << 20, 'r');

TEST(RequestWriterTest, AChildThatTakesItsRequestSucceedsOnce) {
    auto child = start({"/bin/sh", "-c", "cat > /dev/null"});
    EXPECT_TRUE(write_coordinator_request(child, kMiB, nullptr));
    auto again = write_coordinator_request(child, "x", nullptr);
    EXPECT_EQ(again.error(), "local_director_stdin_missing");
    finish(child);
}

TEST(RequestWriterTest, AChildThatEndsBeforeReadingGivesTheBrokenPipeAndWhatItSaid) {
    struct Case {
        std::vector<std::string> argv;
        std::string expected;
    } cases[] = {
        {{"/bin/true"}, "Broken pipe (os error 32) coordinator=exit_0 stderr=none"},
        {{"/bin/sh", "-c",
          "printf 'first;\\tline with  tab\\n' >&2; "
          "echo '{\"event\":\"local_desktop_director_turn_failed\",\"code\":\"local_director_offline\"}' >&2; exit 4"},
         "Broken pipe (os error 32) coordinator=exit_4 cause=local_director_offline stderr=first line with tab"},
    };
    for (auto& c : cases) {
        auto child = start(c.argv);
        auto written = write_coordinator_request(child, kMiB, nullptr);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), c.expected);
        finish(child);
    }
}

TEST(RequestWriterTest, AChildThatNeverReadsTimesOutStillRunning) {
    CoordinatorLimits limits;
    limits.request_write_limit = std::chrono::milliseconds(1000);
    auto child = start({"/bin/sleep", "30"}, limits);
    auto written = write_coordinator_request(child, kMiB, nullptr);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(),
              "local_director_write_timed_out:the coordinator had not taken its request after 1 s coordinator=running");
    finish(child);
}

TEST(RequestWriterTest, ACancelledTurnEndsTheWaitWithoutDiagnostics) {
    auto child = start({"/bin/sleep", "30"});
    TurnOperationHandle turn{"op-1"};
    turn.cancel();
    auto written = write_coordinator_request(child, kMiB, &turn);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "local_director_cancelled");
    finish(child);
}

TEST(RequestWriterTest, CauseAndSummaryOfTheErrorOutput) {
    const std::string later_bad =
        R"({"event":"local_desktop_director_turn_failed","code":"local_director_offline"})"
        "\n"
        R"({"event":"local_desktop_director_turn_failed","code":"Bad-Code"})"
        "\n";
    EXPECT_EQ(stderr_cause(later_bad), std::nullopt);
    EXPECT_EQ(stderr_cause("RangeError: x\n"), "unexpected_rangeerror");
    std::string long_line;
    for (int i = 0; i < 30; ++i) long_line += "word;\tmore ";
    std::string summary = stderr_summary("\n   \n" + long_line + "\nsecond\n");
    EXPECT_EQ(summary.size(), 160u);
    EXPECT_TRUE(summary.starts_with("word more word more"));
    EXPECT_EQ(stderr_summary(" \n\t\n"), "");
}

TEST(RequestWriterTest, WipingZeroesTheWholeBuffer) {
    std::string secret = "token-1234";
    secret.reserve(4096);
    const char* data = secret.data();
    wipe_text(secret);
    for (std::size_t i = 0; i < 4096; ++i) ASSERT_EQ(data[i], '\0') << i;
}

}  // namespace
}  // namespace zembrook::director
