#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ipc/invoke.hpp"
#include "support/test_host.hpp"
#include "ipc/commands.hpp"

namespace zembrook::ipc::testing {
namespace {

[[maybe_unused]] const bool kCommandsInstalled = install_commands({ipc_commands()});

// The test's own thread plays the window shell's event-loop thread.
class InvokeEntry : public ::testing::Test {
protected:
    void SetUp() override { mark_main_thread(); }
};

TEST_F(InvokeEntry, RefusesEveryCallFromTheSteamworksWindowOnly) {
    Host host;
    struct Case {
        std::string label;
        std::string command;
        bool handled;
        std::string answer;
    };
    const Case cases[] = {
        {"steamworks", "browser_host", true, R"(error: "steamworks_window_has_no_commands")"},
        {"steamworks", "quit_app", true, R"(error: "steamworks_window_has_no_commands")"},
        {"steamworks", "no_such_command_here", true, R"(error: "steamworks_window_has_no_commands")"},
        {"Steamworks", "browser_host", true, R"({"browser":false})"},
        {"steamworks2", "browser_host", true, R"({"browser":false})"},
        {"steam", "browser_host", true, R"({"browser":false})"},
        {"main", "no_such_command_here", false, "<no answer>"},
    };
    for (const auto& c : cases) {
        auto call = host.invoke(c.command, "{}", c.label);
        EXPECT_EQ(call.handled, c.handled) << c.label << " " << c.command;
        if (c.handled) EXPECT_EQ(Host::text_of(call), c.answer) << c.label << " " << c.command;
        else EXPECT_EQ(call.answers->count, 0);
    }
}

TEST_F(InvokeEntry, SlotNamesTheRunningCommandAndRestoresTheOuterOne) {
    EXPECT_FALSE(read_main_thread_command().has_value());
    {
        auto outer = enter_main_thread_command("outer_command");
        ASSERT_TRUE(outer.armed());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        auto [name, outer_elapsed] = *read_main_thread_command();
        EXPECT_EQ(name, "outer_command");
        {
            auto inner = enter_main_thread_command("inner_command");
            EXPECT_EQ(read_main_thread_command()->first, "inner_command");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        auto after = *read_main_thread_command();
        EXPECT_EQ(after.first, "outer_command");
        // The outer command keeps its start: its time includes the inner call.
        EXPECT_GE(after.second, outer_elapsed + std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(read_main_thread_command().has_value());
}

TEST_F(InvokeEntry, CallsOffTheMainThreadLeaveNoTrace) {
    bool armed = true;
    std::thread other([&] {
        auto guard = enter_main_thread_command("from_another_thread");
        armed = guard.armed();
    });
    other.join();
    EXPECT_FALSE(armed);
    EXPECT_FALSE(read_main_thread_command().has_value());
}

TEST_F(InvokeEntry, RestoringTwiceChangesNothing) {
    auto outer = enter_main_thread_command("outer_command");
    auto inner = enter_main_thread_command("inner_command");
    restore_main_thread_command(inner);
    restore_main_thread_command(inner);
    EXPECT_EQ(read_main_thread_command()->first, "outer_command");
}

}  // namespace
}  // namespace zembrook::ipc::testing
