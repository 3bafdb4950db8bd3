#include "director/process/coordinator_group.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace zembrook::director {
namespace {

TEST(CoordinatorGroupTest, ListingParsesOnlyDecimalLines) {
    EXPECT_EQ(parse_group_listing("4242\n4250\n").value(), (std::vector<pid_t>{4242, 4250}));
    EXPECT_EQ(parse_group_listing(" +7 \n").value(), (std::vector<pid_t>{7}));
    for (std::string_view bad : {"4242\n\n4250\n", "4242\nabc\n", "", "\n", "-1\n", "99999999999\n"})
        EXPECT_EQ(parse_group_listing(bad).error(), "local_director_process_group_query_invalid") << bad;
    EXPECT_EQ(format_member_list({4242, 4250}), "[4242, 4250]");
    EXPECT_EQ(format_member_list({}), "[]");
}

TEST(CoordinatorGroupTest, AGroupWithoutMembersListsEmpty) {
    // A pid far above any live one leads no group.
    auto members = query_coordinator_group(0x3ffffff0);
    ASSERT_TRUE(members) << members.error();
    EXPECT_TRUE(members->empty());
}

TEST(CoordinatorGroupTest, QuietCommandOutcomes) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string expected;  // empty: success
    } cases[] = {
        {"/bin/true", {}, ""},
        {"/bin/sh", {"-c", "exit 3"}, "exit_3"},
        {"/bin/sh", {"-c", "kill -9 $$"}, "exit_signal"},
        {"/nonexistent/warm", {}, "spawn_failed:NotFound"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        CoordinatorCommand command;
        command.program = c.program;
        command.args = c.args;
        auto outcome = run_quiet_command(command, {});
        EXPECT_EQ(outcome ? std::string() : outcome.error(), c.expected);
    }
}

TEST(CoordinatorGroupTest, QuietCommandPastItsLimitLeavesNoMemberOfItsGroup) {
    CoordinatorLimits limits;
    // Long enough, however loaded the machine, for the shell to write its pid.
    limits.quiet_command_limit = test::scaled(std::chrono::milliseconds(200));
    CoordinatorCommand command;
    command.program = "/bin/sh";
    // The shell leaves a helper in its group and waits.
    test::TempDir dir;
    command.args = {"-c", "echo $$ > " + (dir / "pid").string() + "; sleep 30 & wait"};
    auto outcome = run_quiet_command(command, {}, limits);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "timed_out");
    const pid_t leader = std::stoi(test::read_file(dir / "pid"));
    // The runner's stop counts an ended member as gone; its listing here
    // shows it until its new parent has reaped it.
    EXPECT_TRUE(test::wait_until(
        [&] {
            auto members = query_coordinator_group(leader);
            return members && members->empty();
        },
        std::chrono::seconds(5)));
}

}  // namespace
}  // namespace zembrook::director
