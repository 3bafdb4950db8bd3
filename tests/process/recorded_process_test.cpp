// Stopping groups recorded by an earlier run, and the exit clean-up: only
// proven processes are ever signalled.

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "fake_godot_fixture.hpp"
#include "process/child_registry.hpp"
#include "process/exit_cleanup.hpp"
#include "process/process_group.hpp"
#include "process/recorded_process.hpp"
#include "support/wait.hpp"

namespace zembrook::test {
namespace {

using namespace std::chrono_literals;

// A group led by a shell with one more member, as an earlier run would
// have left it (the test reaps the leader at the end).
struct RecordedGroup {
    process::StartedChild child;
    std::string identity;
    RecordedGroup() {
        process::SpawnRequest request;
        request.program = "/bin/sh";
        request.argv = {"/bin/sh", "-c", "sleep 30 & wait"};
        request.output = process::SpawnRequest::Output::discard;
        child = process::spawn_child(request).value();
        identity = process::read_process_start_identity(child.pid()).value();
        wait_until([&] { return process::query_process_group_members(child.pid()).value().size() == 2; }, 5s);
    }
    ~RecordedGroup() {
        ::kill(-child.pid(), SIGKILL);
        wait_until([&] { return process::poll_child_exit(child).value().has_value(); }, 5s);
    }
    bool alive() { return ::kill(child.pid(), 0) == 0 && !process::poll_child_exit(child).value(); }
};

TEST(RecordedProcess, OperationGroupIsStoppedOnlyWhenProven) {
    struct Case {
        std::string name;
        std::string identity;   // empty: the real one
        std::string executable;
        std::string error;
    };
    const Case cases[] = {
        {"another start identity", "1:2", "/bin/sh", "native_operation_process_identity_mismatch"},
        {"another executable", "", "/usr/bin/env", "native_operation_process_executable_mismatch"},
        {"executable gone", "", "/nonexistent/tool", "native_operation_process_identity_unavailable"},
        {"proven", "", "/bin/sh", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedGroup group;
        auto result = process::signal_operation_process(group.child.pid(), c.identity.empty() ? group.identity : c.identity,
                                                        c.executable);
        if (c.error.empty()) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(result->size(), 2u);
            EXPECT_TRUE(process::query_process_group_members(group.child.pid()).value().empty());
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), c.error);
            EXPECT_TRUE(group.alive()) << "nothing is signalled before the proof";
        }
    }
}

TEST(RecordedProcess, GoneGroupIsSuccessWithNoMembers) {
    pid_t gone = 0;
    {
        RecordedGroup group;
        gone = group.child.pid();
    }
    auto result = process::signal_operation_process(gone, "1:2", "/bin/sh");
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->empty());
}

TEST(RecordedProcess, InterruptedExportHeldAtTheGateShellIsAccepted) {
    RecordedGroup group;
    EXPECT_EQ(process::terminate_persisted_process(group.child.pid(), "00", {}, group.identity).error(),
              "native_persisted_process_wrapper_authority_missing");
    EXPECT_EQ(process::terminate_persisted_process(group.child.pid(), "00", process::current_runner_authority(), "1:2")
                  .error(),
              "native_persisted_process_start_identity_mismatch");
    auto stopped = process::terminate_persisted_process(group.child.pid(), "00", process::current_runner_authority(),
                                                        group.identity);
    ASSERT_TRUE(stopped) << stopped.error();
    EXPECT_EQ(stopped->size(), 2u);
}

TEST(ExitCleanup, StopsLiveChildrenThroughTheirRunners) {
    FakeGodot godot;
    godot.behave("hang=1\ngrandchild=hold");
    std::optional<Result<process::SupervisedJobOutput>> result;
    std::thread runner([&] { result = process::run_supervised_godot_job(godot.job({"--headless"})); });
    ASSERT_TRUE(wait_until([&] { return !godot.calls().empty(); }, 10s));
    EXPECT_TRUE(process::bounded_app_exit_cleanup());
    runner.join();
    ASSERT_TRUE(result && !result->has_value());
    EXPECT_EQ(result->error(), "godot_test_crashed_signal:15");
    EXPECT_TRUE(wait_until([&] { return godot.leftovers().empty(); }, 10s));
    EXPECT_TRUE(process::sweep_child_reaping_queue());
}

TEST(ExitCleanup, NeverSignalsAnIdThatIsNotProvenOurs) {
    RecordedGroup stranger;
    // A live entry whose recorded identity is not the process now under
    // that id (as after the id was reused).
    process::register_live_child(stranger.child.pid());
    process::prove_live_child(stranger.child.pid(), "1:2");
    auto result = process::bounded_app_exit_cleanup();
    process::unregister_live_child(stranger.child.pid());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "native_bounded_app_exit_cleanup_unproven:[" + std::to_string(stranger.child.pid()) + "]");
    EXPECT_TRUE(stranger.alive());
}

}  // namespace
}  // namespace zembrook::test
