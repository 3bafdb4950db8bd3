// A release export's engine run is written into the export's journal while
// it waits at the gate, and never runs when that write fails.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "export/export_native_runs.hpp"
#include "process/child_registry.hpp"
#include "process/fake_godot_fixture.hpp"
#include "process/godot_jobs.hpp"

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

}  // namespace
}  // namespace zembrook::test
