#include "process/stdin_feeder.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <fstream>

#include <gtest/gtest.h>

#include <thread>

#include "process/child_registry.hpp"
#include "support/wait.hpp"

namespace zembrook::process {
namespace {

using namespace std::chrono_literals;

// A child whose input is a pipe and whose output is read on a thread.
struct Child {
    StartedChild child;
    OutputReader out;
    UniqueFd input;

    explicit Child(std::vector<std::string> argv) {
        ignore_broken_pipe_signal();
        SpawnRequest request;
        request.program = argv.front();
        request.argv = std::move(argv);
        request.stdin_pipe = true;
        child = spawn_child(request).value();
        input = child.take_stdin();
        out = spawn_output_reader(child.take_stdout(), "test", "stdout", 1 << 24).value();
    }
    // The child's whole output once it ended.
    std::string finish() {
        EXPECT_TRUE(test::wait_until([&] { return poll_child_exit(child).value().has_value(); }, 10s));
        std::vector<OutputReader> readers;
        readers.push_back(std::move(out));
        auto outputs = collect_job_output(readers, "test");
        EXPECT_TRUE(outputs) << outputs.error();
        return outputs ? outputs->front() : std::string();
    }
};

TEST(StdinFeederTest, QueuedChunksArriveInOrderThenEndOfInput) {
    Child cat({"/bin/cat"});
    auto channel = make_chunk_channel();
    EXPECT_FALSE(channel.sender.send("one\n"));
    EXPECT_FALSE(channel.sender.send(""));
    EXPECT_FALSE(channel.sender.send("two\n"));
    EXPECT_FALSE(channel.sender.send(std::string(300000, 'b')));  // past the pipe's buffer
    start_child_stdin_feeder("zembrook-test-in", std::move(cat.input), std::move(channel.receiver));
    channel.sender.reset();
    EXPECT_EQ(cat.finish(), "one\ntwo\n" + std::string(300000, 'b'));
}

TEST(StdinFeederTest, NoSenderLeftMeansEndOfInputAtOnce) {
    Child cat({"/bin/cat"});
    auto channel = make_chunk_channel();
    channel.sender.reset();
    start_child_stdin_feeder("zembrook-test-in", std::move(cat.input), std::move(channel.receiver));
    EXPECT_EQ(cat.finish(), "");
}

TEST(StdinFeederTest, AChildThatEndedMakesLaterSendsComeBack) {
    Child done({"/bin/true"});
    EXPECT_EQ(done.finish(), "");
    auto channel = make_chunk_channel();
    start_child_stdin_feeder("zembrook-test-in", std::move(done.input), std::move(channel.receiver));
    EXPECT_FALSE(channel.sender.send("first"));  // the write fails on the broken pipe
    std::optional<std::string> returned;
    EXPECT_TRUE(test::wait_until([&] { return (returned = channel.sender.send("later")).has_value(); }, 10s));
    EXPECT_EQ(returned, "later");
}

TEST(StdinFeederTest, ChildrenGetBrokenPipesBackAtTheirDefault) {
    ignore_broken_pipe_signal();
    SpawnRequest request;
    request.program = "/bin/sleep";
    request.argv = {"/bin/sleep", "30"};
    auto child = spawn_child(request).value();
    std::string ignored;
    ASSERT_TRUE(test::wait_until(
        [&] {
            std::ifstream status("/proc/" + std::to_string(child.pid()) + "/status");
            std::string line;
            while (std::getline(status, line))
                if (line.starts_with("SigIgn:")) ignored = line.substr(7);
            // Until the exec the child still shows the parent's dispositions.
            std::ifstream exe_name("/proc/" + std::to_string(child.pid()) + "/comm");
            std::string comm;
            std::getline(exe_name, comm);
            return comm == "sleep" && !ignored.empty();
        },
        10s));
    const unsigned long long mask = std::stoull(ignored, nullptr, 16);
    EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << ignored;
    ::kill(child.pid(), SIGKILL);
    EXPECT_TRUE(test::wait_until([&] { return poll_child_exit(child).value().has_value(); }, 10s));
}

}  // namespace
}  // namespace zembrook::process
