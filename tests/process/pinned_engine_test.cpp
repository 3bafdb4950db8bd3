// The staged program's pinned engine (the stand-in the build stages in the
// engine tree) resolved through the pinned resources and run by the runner.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "fake_godot_fixture.hpp"
#include "process/godot_jobs.hpp"
#include "process/process_group.hpp"
#include "runtime/pinned_godot.hpp"

namespace zembrook::test {
namespace {

TEST(PinnedEngine, TheResolvedStagedEngineRunsThroughTheGate) {
    const fs::path folder = fs::path(stage_dir()) / "lib/Zembrook/vava662";
    auto godot = resolve_pinned_godot(folder);
    ASSERT_TRUE(godot) << godot.error();
    EXPECT_EQ((*godot)->executable_path, fs::canonical(folder / "engine/godot/editor/godot"));

    auto engine = process::engine_expectation_of(VerifiedGodot{*godot});
    EXPECT_EQ(engine.executable, (*godot)->executable_path);
    EXPECT_FALSE(engine.developer_chosen);
    ASSERT_TRUE(engine.reverify);

    // Its calls are recorded in a state folder of the test's, outside the
    // pinned tree, which stays exactly as proved.
    FakeGodot scratch;
    auto job = process::passive_import_job(engine, scratch.project_fd(), false);
    job.command.set_env("ZEMBROOK_FAKE_GODOT_STATE", scratch.state().string());
    auto result = process::run_supervised_godot_job(std::move(job));
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(WIFEXITED(result->status) && WEXITSTATUS(result->status) == 0);
    auto calls = scratch.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"--headless", "--editor", "--path", ".", "--import",
                                                       "--quit-after", "300"}));
    EXPECT_EQ(calls[0].pgid, result->pid);
    EXPECT_EQ(fs::path(calls[0].cwd), scratch.project());
    EXPECT_TRUE(fs::exists(scratch.project() / ".godot/fake-import-done"));
    EXPECT_TRUE(process::query_process_group_members(result->pid).value().empty());
    EXPECT_TRUE(verify_pinned_godot_identity(VerifiedGodot{*godot})) << "the run left the engine tree as proved";
}

}  // namespace
}  // namespace zembrook::test
