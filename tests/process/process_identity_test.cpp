// Start identities, group queries and group termination on real processes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include "process/child_registry.hpp"
#include "process/process_group.hpp"
#include "process/spawned_child.hpp"
#include "support/shell_child.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace zembrook::test {
namespace {

using namespace std::chrono_literals;

TEST(ProcessIdentity, StartTimeIsField22AfterTheLastParenthesis) {
    std::string fields;
    for (int i = 3; i <= 21; ++i) fields += " " + std::to_string(i);
    EXPECT_EQ(process::start_time_from_stat("42 (a) b) (c)" + fields + " 98765 23 24").value(), "98765");
    EXPECT_EQ(process::start_time_from_stat("42 (x)" + fields).error(), "native_process_start_identity_invalid");
    EXPECT_EQ(process::start_time_from_stat("42 (x)" + fields + " 9a").error(), "native_process_start_identity_invalid");
    EXPECT_EQ(process::start_time_from_stat("42 x").error(), "native_process_start_identity_unavailable");
}

TEST(ProcessIdentity, BootIdentityIsTheIdInDecimal) {
    EXPECT_EQ(process::boot_identity_from_text("00000000-0000-0000-0000-0000000000ff\n").value(), "255");
    EXPECT_EQ(process::boot_identity_from_text(" FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF ").value(),
              "340282366920938463463374607431768211455");
    EXPECT_EQ(process::boot_identity_from_text("ffffffff-ffff-ffff-ffff-fffffffffffF").value(),
              "340282366920938463463374607431768211455");
    EXPECT_EQ(process::boot_identity_from_text("abc").error(), "native_process_boot_identity_invalid");
    EXPECT_EQ(process::read_process_start_identity(0).error(), "native_process_start_identity_unavailable");
    auto self = process::read_process_start_identity(::getpid());
    ASSERT_TRUE(self) << self.error();
    EXPECT_EQ(self.value(), process::read_process_start_identity(::getpid()).value());
}

TEST(ProcessGroup, QueryListsTheGroupAndAnEmptyGroupIsNoError) {
    auto child = start_shell("sleep 30 & sleep 30");
    std::vector<pid_t> members;
    ASSERT_TRUE(wait_until(
        [&] {
            members = process::query_process_group_members(child.pid()).value();
            return members.size() == 3;
        },
        5s));
    EXPECT_NE(std::find(members.begin(), members.end(), child.pid()), members.end());
    ASSERT_TRUE(process::terminate_owned_process_group(child)) << "terminate";
    EXPECT_TRUE(child.reaped());
    EXPECT_TRUE(process::query_process_group_members(child.pid()).value().empty());
}

// The group is read from /proc without a child of its own: a name holding
// ") Z " does not shift the fields, an ended member (a zombie its parent
// never reaps) is left out, and hundreds of processes of another group
// make no difference.
TEST(ProcessGroup, QueryReadsProcWithoutAChildAndSkipsZombies) {
    TempDir dir{"zembrook-group-query"};
    const auto odd = dir / "x) Z 1 1 1";
    std::filesystem::create_symlink("/bin/sleep", odd);
    auto crowd = start_shell("i=0; while [ $i -lt 200 ]; do sleep 30 & i=$((i+1)); done; wait");
    // The leader execs into a sleep that never reaps its ended child.
    auto child = start_shell("'" + odd.string() + "' 30 & sleep 0.05 & exec sleep 30");
    std::vector<pid_t> members;
    ASSERT_TRUE(wait_until(
        [&] {
            members = process::query_process_group_members(child.pid()).value();
            return members.size() == 2 && process::query_process_group_members(crowd.pid()).value().size() == 201;
        },
        10s))
        << process::format_pid_list(members);
    EXPECT_TRUE(std::is_sorted(members.begin(), members.end()));
    EXPECT_NE(std::find(members.begin(), members.end(), child.pid()), members.end());
    ASSERT_TRUE(process::terminate_owned_process_group(child));
    ASSERT_TRUE(process::terminate_owned_process_group(crowd));
    EXPECT_TRUE(process::query_process_group_members(crowd.pid()).value().empty());
}

TEST(ProcessGroup, TerminationFallsBackToKillForAGroupIgnoringTerm) {
    auto child = start_shell("trap '' TERM; sleep 30 & trap '' TERM; while :; do sleep 1; done");
    ASSERT_TRUE(wait_until([&] { return process::query_process_group_members(child.pid()).value().size() >= 2; }, 5s));
    auto ended = process::terminate_owned_process_group(child);
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_TRUE(child.reaped());
    EXPECT_TRUE(WIFSIGNALED(*child.status()));
    EXPECT_EQ(WTERMSIG(*child.status()), SIGKILL);
}

TEST(ProcessGroup, ExitedChildWithEmptyGroupNeedsNoSignal) {
    auto child = start_shell("exit 0");
    ASSERT_TRUE(wait_until([&] { return process::poll_child_exit(child).value().has_value(); }, 5s));
    EXPECT_TRUE(process::terminate_owned_process_group(child));
    EXPECT_EQ(process::summarize_stderr_lines("a\r\nb\n\nc\nd\ne\nf\ng\nh\ni"), "a | b |  | c | d | e | f | g");
    EXPECT_EQ(process::format_pid_list({4121, 4133}), "[4121, 4133]");
}

}  // namespace
}  // namespace zembrook::test
