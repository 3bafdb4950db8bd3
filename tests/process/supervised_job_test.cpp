// The supervised runner against the stand-in Godot: real children, real
// process groups, real pipes. After each scenario no process of the run's
// groups may be left.

#include "process/supervised_job.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "fake_godot_fixture.hpp"
#include "process/child_registry.hpp"
#include "support/wait.hpp"

namespace zembrook::test {
namespace {

using namespace std::chrono_literals;
using process::SupervisedJob;

void expect_nothing_left(const FakeGodot& godot) {
    std::vector<std::string> left;
    bool clean = wait_until(
        [&] {
            left = godot.leftovers();
            return left.empty();
        },
        10s);
    EXPECT_TRUE(clean) << "left running: " << (left.empty() ? "" : left.front());
    EXPECT_TRUE(process::snapshot_live_native_children().empty());
}

struct Scenario {
    std::string name;
    std::string behaviour;
    std::string error;                 // empty: the run succeeds
    int exit_code = 0;                 // when it succeeds
    std::string stdout_text;           // when it succeeds
    std::optional<std::uint32_t> deadline;
};

TEST(SupervisedJob, ScenariosEndWithTheirTextAndLeaveNoProcess) {
    const Scenario scenarios[] = {
        {"normal exit", "stdout=hello\\n", "", 0, "hello\n"},
        {"non-zero exit", "exit=3\nstderr=bad\\n", "", 3, ""},
        {"crash by signal", "signal=11", "godot_test_crashed_signal:11"},
        {"hang past the deadline", "hang=1", "godot_test_timed_out", 0, "", 1},
        {"output over the cap", "flood_stdout=9000000", "godot_test_stdout_output_oversize:8388609>8388608"},
        {"grandchild outlives its parent", "grandchild=hold\nstdout=done", "", 0, "done"},
        {"child ignores TERM", "ignore_term=1\nhang=1", "godot_test_timed_out", 0, "", 1},
        {"grandchild ignores TERM", "grandchild=hold\ngrandchild_ignore_term=1", "", 0, ""},
    };
    for (const auto& s : scenarios) {
        SCOPED_TRACE(s.name);
        FakeGodot godot;
        godot.behave(s.behaviour);
        auto job = godot.job({"--headless", "--path", "."});
        job.deadline_seconds_override = s.deadline;
        auto result = process::run_supervised_godot_job(std::move(job));
        if (s.error.empty()) {
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_TRUE(WIFEXITED(result->status));
            EXPECT_EQ(WEXITSTATUS(result->status), s.exit_code);
            EXPECT_EQ(result->stdout_bytes, s.stdout_text);
            ASSERT_EQ(godot.calls().size(), 1u);
            EXPECT_EQ(result->pid, godot.calls()[0].pgid);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), s.error);
        }
        expect_nothing_left(godot);
    }
}

TEST(SupervisedJob, StopCheckEndsARunningJobWithItsText) {
    FakeGodot godot;
    godot.behave("hang=1\ngrandchild=hold");
    auto job = godot.job({"--headless"});
    job.stop_check = [&godot]() -> std::optional<std::string> {
        if (godot.calls().empty()) return std::nullopt;
        return "script_check_cancelled: The turn was stopped, so the check was stopped with it.";
    };
    auto result = process::run_supervised_godot_job(std::move(job));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "script_check_cancelled: The turn was stopped, so the check was stopped with it.");
    expect_nothing_left(godot);
}

TEST(SupervisedJob, StopBeforeTheStartCreatesNoProcess) {
    FakeGodot godot;
    auto job = godot.job({});
    job.stop_check = [] { return std::optional<std::string>("turn_stopped"); };
    auto result = process::run_supervised_godot_job(std::move(job));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "turn_stopped");
    EXPECT_TRUE(godot.calls().empty());
}

TEST(SupervisedJob, EngineSwappedBeforeTheReleaseNeverRuns) {
    FakeGodot godot;
    auto job = godot.job({"--headless"});
    // Between the verification and the release: a same-content copy takes
    // the engine's name (new inode).
    job.ownership_step = [&godot](pid_t, const std::string&) -> Status {
        fs::copy_file(godot.exe(), godot.root() / "other");
        fs::rename(godot.root() / "other", godot.exe());
        return {};
    };
    auto result = process::run_supervised_godot_job(std::move(job));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "native_godot_executable_identity_changed");
    EXPECT_TRUE(godot.calls().empty());
    expect_nothing_left(godot);
}

TEST(SupervisedJob, RefusesBadEnginesAndBadInputWithAClearText) {
    FakeGodot godot;
    fs::create_symlink(godot.exe(), godot.root() / "link");
    write_file(godot.root() / "script", "#!/bin/sh\necho fake\n");
    fs::permissions(godot.root() / "script", fs::perms::owner_all);
    fs::create_directories(godot.root() / "gone");

    struct Case {
        std::string name;
        std::function<void(SupervisedJob&)> change;
        std::string error;
    };
    const Case cases[] = {
        {"engine is a link", [&](SupervisedJob& j) { j.engine->executable = godot.root() / "link"; },
         "native_godot_executable_link_refused"},
        {"engine is a script", [&](SupervisedJob& j) { j.engine->executable = godot.root() / "script"; },
         "native_godot_executable_not_native"},
        {"engine is missing", [&](SupervisedJob& j) { j.engine->executable = godot.root() / "none"; },
         "native_godot_executable_unavailable:No such file or directory (os error 2)"},
        {"engine path is relative", [&](SupervisedJob& j) { j.engine->executable = "engine/godot"; },
         "native_godot_executable_path_invalid"},
        {"argument with a zero byte", [&](SupervisedJob& j) { j.command.args.push_back(std::string("a\0b", 3)); },
         "godot_test_command_invalid:argument holds a zero byte"},
        {"engine re-check fails",
         [&](SupervisedJob& j) { j.engine->reverify = [] { return Status(fail("pinned_godot_app_tree_changed")); }; },
         "pinned_godot_app_tree_changed"},
        {"program is not the engine",
         [&](SupervisedJob& j) {
             j.command.program = "/bin/sleep";
             j.command.args = {"5"};
         },
         "native_godot_exec_identity_timeout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = godot.job({"--headless"});
        c.change(job);
        auto result = process::run_supervised_godot_job(std::move(job));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_TRUE(godot.calls().empty());

    // A developer-chosen engine that runs another program is named so.
    auto job = godot.job({});
    job.command.program = "/bin/sleep";
    job.command.args = {"5"};
    job.engine->developer_chosen = true;
    auto result = process::run_supervised_godot_job(std::move(job));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "developer_godot_started_another_program:native_godot_exec_identity_timeout");

    // A working folder that vanished.
    UniqueFd gone(::open((godot.root() / "gone").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    fs::remove(godot.root() / "gone");
    auto in_gone = godot.job({});
    in_gone.working_folder_fd = gone.get();
    auto gone_result = process::run_supervised_godot_job(std::move(in_gone));
    ASSERT_FALSE(gone_result);
    EXPECT_EQ(gone_result.error(), "godot_test_working_folder_gone");
    expect_nothing_left(godot);
}

TEST(SupervisedJob, PassesArgumentsBytesAndWorkingFolderUnchanged) {
    FakeGodot godot;
    std::vector<std::string> args = {"--path", ".", "line one\nline two", std::string("\xff\xfe bytes"), ""};
    auto result = process::run_supervised_godot_job(godot.job(args));
    ASSERT_TRUE(result) << result.error();
    auto calls = godot.calls();
    ASSERT_EQ(calls.size(), 1u);
    // The recorder drops a trailing empty argument's terminator; compare the rest.
    EXPECT_EQ(std::vector<std::string>(calls[0].args.begin(), calls[0].args.begin() + 4),
              std::vector<std::string>(args.begin(), args.begin() + 4));
    EXPECT_EQ(calls[0].cwd, godot.project().string());
    EXPECT_EQ(calls[0].pgid, calls[0].pid) << "the engine leads its own process group";
}

std::vector<std::string> names_of(const std::vector<std::string>& env) {
    std::vector<std::string> names;
    for (const auto& e : env) names.push_back(e.substr(0, e.find('=')));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SupervisedJob, HermeticFormPassesExactlyTheJobsVariables) {
    FakeGodot godot;
    ::setenv("ZEMBROOK_TEST_INHERITED", "yes", 1);
    auto hermetic = godot.job({});
    hermetic.environment = process::EnvironmentForm::hermetic;
    hermetic.command.set_env("A_VAR", "one two");
    hermetic.command.remove_env("PATH");
    ASSERT_TRUE(process::run_supervised_godot_job(std::move(hermetic)));

    auto inheriting = godot.job({});
    inheriting.command.set_env("A_VAR", "x");
    inheriting.command.remove_env("ZEMBROOK_TEST_INHERITED");
    ASSERT_TRUE(process::run_supervised_godot_job(std::move(inheriting)));
    ::unsetenv("ZEMBROOK_TEST_INHERITED");

    auto calls = godot.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(names_of(calls[0].env), (std::vector<std::string>{"A_VAR", "ZEMBROOK_FAKE_GODOT_STATE"}));
    EXPECT_NE(std::find(calls[0].env.begin(), calls[0].env.end(), "A_VAR=one two"), calls[0].env.end());
    auto inherited = names_of(calls[1].env);
    EXPECT_NE(std::find(inherited.begin(), inherited.end(), "PATH"), inherited.end());
    EXPECT_EQ(std::find(inherited.begin(), inherited.end(), "ZEMBROOK_TEST_INHERITED"), inherited.end());
}

TEST(SupervisedJob, ChildrenStartedTogetherInheritNoOtherPipe) {
    FakeGodot godot;
    godot.behave("sleep_ms=200");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&] {
            if (!process::run_supervised_godot_job(godot.job({"--headless"}))) ++failures;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    auto calls = godot.calls();
    ASSERT_EQ(calls.size(), 6u);
    for (const auto& call : calls) EXPECT_EQ(call.fds, "0\n1\n2\n") << "pid " << call.pid;
    expect_nothing_left(godot);
}

TEST(SupervisedJob, AppExitAtReleaseStopsTheChild) {
    FakeGodot godot;
    process::mark_native_app_exit_started();
    auto result = process::run_supervised_godot_job(godot.job({}));
    process::clear_native_app_exit_started_for_tests();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "godot_test_cancelled_for_app_exit");
    expect_nothing_left(godot);
}

TEST(SupervisedJob, DirectModeRunsToolsInTheirOwnGroup) {
    process::SupervisedJob job;
    job.label = "csharp_build";
    job.mode = process::StartMode::direct;
    job.command.program = "/bin/sh";
    job.command.args = {"-c", "ps -o pgid= -p $$; echo err >&2; exit 4"};
    auto result = process::run_supervised_godot_job(std::move(job));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(WEXITSTATUS(result->status), 4);
    EXPECT_EQ(std::atoi(result->stdout_bytes.c_str()), result->pid);
    EXPECT_EQ(result->stderr_bytes, "err\n");
}

TEST(SupervisedJobRules, DefaultDeadline) {
    struct Case {
        std::string label;
        std::vector<std::string> args;
        std::uint32_t seconds;
    };
    const Case cases[] = {
        {"native_play_import", {}, 1800},
        {"engine_probe", {"--headless", "--import"}, 1800},
        {"release_export", {"--export-release", "Linux", "out"}, 1800},
        {"engine_probe", {"--path", "x", "--", "--import"}, 120},
        {"engine_probe", {"++", "--export-pack"}, 120},
        {"engine_probe", {"--export-"}, 1800},
        {"engine_probe", {"--export"}, 120},
        {"engine_probe", {std::string("\xff"), "--import"}, 1800},
        {"script_check", {"--script", "x.gd"}, 120},
    };
    for (const auto& c : cases) EXPECT_EQ(process::job_deadline_seconds(c.label, c.args), c.seconds) << c.label;
}

TEST(SupervisedJobRules, DeadlineMovesOverPausesLongerThanFiveSeconds) {
    using Clock = std::chrono::steady_clock;
    auto t0 = Clock::time_point{} + std::chrono::hours(1);
    process::DeadlineState state{t0 + 10s, t0};
    EXPECT_FALSE(process::job_deadline_passed(state, t0 + 5s));  // exactly 5 s: not moved
    EXPECT_EQ(state.deadline, t0 + 10s);
    EXPECT_FALSE(process::job_deadline_passed(state, t0 + 5s + 600s));  // ten minutes stopped
    EXPECT_EQ(state.deadline, t0 + 610s);
    EXPECT_TRUE(process::job_deadline_passed(state, t0 + 610s));
}

TEST(SupervisedJobRules, TimeoutExcerptTakesStderrThenTheLastStdoutLines) {
    std::string out;
    for (int i = 1; i <= 30; ++i) out += "line " + std::to_string(i) + "  \r\n\n   \n";
    auto excerpt = process::timeout_output_excerpt(out, "e1\ne2\n");
    ASSERT_TRUE(excerpt);
    std::string expected = "e1\ne2";
    for (int i = 11; i <= 30; ++i) expected += "\nline " + std::to_string(i);
    EXPECT_EQ(*excerpt, expected);
    EXPECT_FALSE(process::timeout_output_excerpt(" \n", "\r\n"));
}

TEST(SupervisedJobRules, AJobsOwnLongerLimitWinsOverTheDefault) {
    struct Case {
        std::string label;
        std::vector<std::string> args;
        std::optional<std::uint32_t> own;
        std::uint32_t seconds;
    };
    const Case cases[] = {
        {"script_check", {"--script", "x.gd"}, 240, 240},
        {"engine_api_dump", {"--dump-extension-api-with-docs"}, 180, 180},
        {"engine_probe", {"--import"}, 600, 1800},
        {"engine_probe", {"--help"}, std::nullopt, 120},
    };
    for (const auto& c : cases) {
        process::SupervisedJob job;
        job.label = c.label;
        job.command.args = c.args;
        job.own_limit_seconds = c.own;
        EXPECT_EQ(process::hard_deadline_seconds(job), c.seconds) << c.label;
    }
}

}  // namespace
}  // namespace zembrook::test
