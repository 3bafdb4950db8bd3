// The engine's job kinds: their labels, command lines and limits, and a few
// of them run against the stand-in Godot.

#include "process/godot_jobs.hpp"

#include <gtest/gtest.h>

#include "fake_godot_fixture.hpp"

namespace zembrook::test {
namespace {

using namespace std::chrono_literals;

TEST(GodotJobs, KindsCarryTheirLabelArgumentsAndLimits) {
    FakeGodot godot;
    auto engine = godot.engine();
    int fd = godot.project_fd();
    auto never = [] { return false; };
    struct Case {
        process::SupervisedJob job;
        std::string label;
        std::vector<std::string> args;
        std::uint32_t deadline;
    };
    const Case cases[] = {
        {process::passive_import_job(engine, fd, false), "native_import",
         {"--headless", "--editor", "--path", ".", "--import", "--quit-after", "300"}, 1800},
        {process::passive_import_job(engine, fd, true), "native_play_import",
         {"--headless", "--editor", "--path", ".", "--import", "--quit-after", "300"}, 1800},
        {process::project_settings_job(engine, fd, "/p", "/s/apply.gd", never, process::JobClock::now()),
         "project_settings_write",
         {"--headless", "--path", ".", "--log-file", "/p/.zembrook/project-settings.log", "--script", "/s/apply.gd", "--",
          "/p/.zembrook/project-settings-request.json"},
         120},
        {process::engine_api_dump_job(engine, fd), "engine_api_dump", {"--headless", "--dump-extension-api-with-docs"}, 180},
        {process::engine_probe_job(engine, fd, {"--headless", "--editor", "--path", ".", "--import"}, 600), "engine_probe",
         {"--headless", "--editor", "--path", ".", "--import"}, 1800},
        {process::engine_probe_job(engine, fd, {"--help"}, 180), "engine_probe", {"--help"}, 180},
        {process::script_check_job(engine, fd, "/s/script-check.gd", never, 240), "script_check",
         {"--headless", "--path", ".", "--script", "/s/script-check.gd"}, 240},
        {process::headless_class_scan_job(engine, fd, never, process::JobClock::now()), "headless_run_class_scan",
         {"--headless", "--editor", "--path", ".", "--import", "--quit-after", "300"}, 1800},
        {process::headless_project_command_job(engine, fd, "godot3_conversion_import",
                                               {"--convert-3to4", "1048576", "100000000"}),
         "godot3_conversion_import", {"--headless", "--path", ".", "--convert-3to4", "1048576", "100000000"}, 1800},
        {process::godot3_job(engine, fd, "godot3_script_check", {"--no-window"}, never, 240), "godot3_script_check",
         {"--no-window"}, 240},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.job.label, c.label);
        EXPECT_EQ(c.job.command.args, c.args) << c.label;
        EXPECT_EQ(process::hard_deadline_seconds(c.job), c.deadline) << c.label;
        EXPECT_EQ(c.job.command.program, godot.exe().string());
        EXPECT_EQ(c.job.environment, process::EnvironmentForm::inheriting);
    }
}

TEST(GodotJobs, RunAgainstTheStandIn) {
    FakeGodot godot;
    auto dump = process::engine_api_dump_job(godot.engine(), godot.project_fd());
    dump.command.set_env("ZEMBROOK_FAKE_GODOT_STATE", godot.state().string());
    ASSERT_TRUE(process::run_supervised_godot_job(std::move(dump)));
    EXPECT_TRUE(fs::exists(godot.project() / "extension_api.json"));

    auto import = process::passive_import_job(godot.engine(), godot.project_fd(), false);
    import.command.set_env("ZEMBROOK_FAKE_GODOT_STATE", godot.state().string());
    ASSERT_TRUE(process::run_supervised_godot_job(std::move(import)));
    EXPECT_TRUE(fs::exists(godot.project() / ".godot" / "fake-import-done"));

    godot.behave("hang=1");
    bool stop = false;
    auto check = process::script_check_job(godot.engine(), godot.project_fd(), "check.gd", [&] { return stop; }, 240);
    check.command.set_env("ZEMBROOK_FAKE_GODOT_STATE", godot.state().string());
    auto inner = check.stop_check;
    check.stop_check = [&, inner]() {
        stop = godot.calls().size() == 3;
        return inner();
    };
    auto result = process::run_supervised_godot_job(std::move(check));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "script_check_cancelled: The turn was stopped, so the check was stopped with it.");
    EXPECT_TRUE(wait_until([&] { return godot.leftovers().empty(); }, 10s));
}

TEST(GodotJobs, ReleaseExportRunIsHermeticAndOwnedBeforeTheEngineRuns) {
    FakeGodot godot;
    process::ChildCommand command;
    command.program = godot.exe().string();
    command.args = {"--headless", "--path", ".", "--export-release", "Linux", (godot.root() / "out.x86_64").string()};
    command.set_env("ZEMBROOK_FAKE_GODOT_STATE", godot.state().string());
    std::vector<std::string> journal;
    auto job = process::release_export_job(
        process::ReleaseExportRun::engine_export, command, godot.project_fd(), godot.engine(), {},
        [&](pid_t pid, const std::string& identity) -> Status {
            journal.push_back(std::to_string(pid) + " " + identity);
            // Owned before it runs: the engine has made no call yet.
            if (!godot.calls().empty()) return fail("ran_before_owned");
            return {};
        });
    EXPECT_EQ(process::hard_deadline_seconds(job), 1800u);
    EXPECT_TRUE(job.timeout_excerpt);
    auto result = process::run_supervised_godot_job(std::move(job));
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_TRUE(journal[0].starts_with(std::to_string(result->pid) + " "));
    EXPECT_EQ(read_file(godot.root() / "out.x86_64"), "fake export\n");
    auto calls = godot.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].env, std::vector<std::string>{"ZEMBROOK_FAKE_GODOT_STATE=" + godot.state().string()});
}

TEST(GodotJobs, VersionReadIsBoundedInBytesAndTime) {
    struct Case {
        std::string behaviour;
        std::string out;
        std::string error;
    };
    const Case cases[] = {
        {"", "4.7.2.stable.official.ed1daf0bf\n", ""},
        {"version=4.3.1.stable\ngrandchild=hold", "4.3.1.stable\n", ""},
        {"flood_stdout=1000000", "", "godot_version_stdout_output_oversize:65537>65536"},
    };
    for (const auto& c : cases) {
        FakeGodot godot;
        godot.behave(c.behaviour);
        auto job = process::engine_version_job(godot.exe());
        job.command.set_env("ZEMBROOK_FAKE_GODOT_STATE", godot.state().string());
        auto result = process::run_supervised_godot_job(std::move(job));
        if (c.error.empty()) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(result->stdout_bytes.substr(0, c.out.size()), c.out);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), c.error);
        }
        EXPECT_TRUE(wait_until([&] { return godot.leftovers().empty(); }, 10s)) << c.behaviour;
    }
}

}  // namespace
}  // namespace zembrook::test
