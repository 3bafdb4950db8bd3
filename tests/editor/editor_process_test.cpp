// Releasing a holder of the editor process, and the main window's close
// hook's answer without an editor.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "editor/editor_process.hpp"
#include "process/process_group.hpp"
#include "process/spawned_child.hpp"
#include "support/shell_child.hpp"
#include "support/wait.hpp"

namespace zembrook::test {
namespace {

using namespace std::chrono_literals;

TEST(EditorProcess, ReleasingAHolderStopsTheEditorsWholeGroup) {
    // The editor leaves a child of its own in its group.
    auto child = start_shell("sleep 30 & exec sleep 30");
    const pid_t group = child.pid();
    ASSERT_TRUE(wait_until([&] { return process::query_process_group_members(group).value().size() == 2; }, 5s));
    testing::internal::CaptureStderr();
    { editor::EditorProcessHolder holder(std::move(child)); }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(process::query_process_group_members(group).value().empty());
}

TEST(EditorProcess, ReleasingAHolderOfAnEndedEditorWritesNothing) {
    auto child = start_shell("exit 3");
    ASSERT_TRUE(wait_until([&] {
        auto status = process::poll_child_exit(child);
        return status && status->has_value();
    }, 5s));
    testing::internal::CaptureStderr();
    { editor::EditorProcessHolder holder(std::move(child)); }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(EditorProcess, NoEditorRunsInThisBuild) { EXPECT_FALSE(editor::editor_process_running()); }

}  // namespace
}  // namespace zembrook::test
