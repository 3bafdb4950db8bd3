// A release export's engine run is written into the export's journal while
// it waits at the gate, and never runs when that write fails.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "export/export_native_runs.hpp"
#include "process/child_registry.hpp"
#include "process/fake_godot_fixture.hpp"
#include "process/godot_jobs.hpp"
#include "process/scene_probe.hpp"

namespace zembrook::test {
namespace {

process::SupervisedJob export_run(const FakeGodot& godot, ExportOwnershipContext& context) {
    process::ChildCommand command{godot.exe().string(), {"--headless", "--path", ".", "--export-release", "Linux", "out/game"}, {}};
    command.set_env("ZEMBROOK_FAKE_GODOT_STATE", godot.state().string());
    return process::release_export_job(process::ReleaseExportRun::engine_export, std::move(command), godot.project_fd(),
                                       godot.engine(), {}, export_ownership_step(context));
}

TEST(ExportNativeRuns, TheChildIsJournaledBeforeItRuns) {
    FakeGodot godot;
    ExportOperationJournal journal;
    std::vector<std::string> written;
    ExportOwnershipContext context{&journal, nullptr, "ab12", "authority-text"};
    context.journal_phase = [&](ExportOperationJournal& j, std::string_view phase) -> Status {
        EXPECT_TRUE(godot.calls().empty()) << "the engine is still held at the gate";
        j.status = phase;
        written.push_back(std::string(phase) + ":" + std::to_string(*j.native_process_group_id));
        return {};
    };
    auto result = process::run_supervised_godot_job(export_run(godot, context));
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(WIFEXITED(result->status) && WEXITSTATUS(result->status) == 0);
    EXPECT_EQ(written, (std::vector<std::string>{"native_process_owned:" + std::to_string(result->pid)}));
    EXPECT_EQ(journal.status, "native_process_owned");
    EXPECT_EQ(journal.native_executable_path_sha256, "ab12");
    EXPECT_EQ(journal.native_runner_authority, "authority-text");
    ASSERT_TRUE(journal.native_process_start_identity);
    EXPECT_TRUE(journal.native_process_start_identity->find(':') != std::string::npos);
    ASSERT_EQ(godot.calls().size(), 1u);
}

TEST(ExportNativeRuns, AJournalThatCannotBeWrittenKeepsTheEngineFromStarting) {
    FakeGodot godot;
    ExportOperationJournal journal;
    ExportOwnershipContext context{&journal, nullptr, "ab12", "authority-text"};
    context.journal_phase = [](ExportOperationJournal&, std::string_view) -> Status {
        return fail("release_export_operation_journal_encode_failed:disk full");
    };
    auto result = process::run_supervised_godot_job(export_run(godot, context));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "release_export_operation_journal_encode_failed:disk full");
    EXPECT_TRUE(godot.calls().empty());
    EXPECT_TRUE(process::snapshot_live_native_children().empty());
}

// The scene probe of the ordinary preflight under its own phases: the
// journal names the child while it runs and is cleared once it ended, but
// only while it still names that child.
TEST(ExportNativeRuns, ThePreflightProbeIsJournaledAndClearedForItsOwnChild) {
    FakeGodot godot;
    write_file(godot.project() / "main.tscn", "[gd_scene format=3]\n");
    ExportOperationJournal journal;
    std::vector<std::string> written;
    ExportOwnershipContext context{&journal, nullptr, "ab12", "authority-text"};
    context.journal_phase = [&](ExportOperationJournal& j, std::string_view phase) -> Status {
        j.status = phase;
        written.push_back(std::string(phase) + ":" +
                          (j.native_process_group_id ? std::to_string(*j.native_process_group_id) : "none"));
        return {};
    };
    const std::map<std::string, std::string> expected = {{"PATH", "/usr/bin:/bin"}, {"HOME", "/export/home"}};
    auto root = open_project_root(godot.project().string()).value();
    TempDir temp("zembrook-preflight-tmp");
    process::PreflightProbeRequest request;
    request.engine = godot.engine();
    request.root = &root;
    request.main_scene = "main.tscn";
    request.apply_child_environment = [&](process::ChildCommand& command) -> Status {
        for (const auto& [name, value] : expected) command.set_env(name, value);
        command.set_env("ZEMBROOK_FAKE_GODOT_STATE", godot.state().string());
        return {};
    };
    request.expected_environment = expected;
    request.owned = [&](pid_t pid, const std::string& identity) { return record_preflight_probe_owned(context, pid, identity); };
    request.finished = [&](pid_t pid) { return record_preflight_probe_finished(context, pid); };
    request.temp_folder = temp.path();
    auto probed = process::run_ordinary_preflight_probe(request);
    ASSERT_TRUE(probed) << probed.error();
    const std::string pid = std::to_string(probed->pid);
    EXPECT_EQ(written, (std::vector<std::string>{"ordinary_preflight_process_owned:" + pid,
                                                 "ordinary_preflight_complete:none"}));
    EXPECT_FALSE(journal.native_executable_path_sha256 || journal.native_runner_authority ||
                 journal.native_process_start_identity);

    // A journal that names another child by then is not cleared.
    journal.native_process_group_id = 7;
    EXPECT_EQ(record_preflight_probe_finished(context, probed->pid).error(),
              "release_export_ordinary_preflight_ownership_changed");
    EXPECT_EQ(journal.native_process_group_id, 7u);
    EXPECT_EQ(written.size(), 2u);
}

}  // namespace
}  // namespace zembrook::test
