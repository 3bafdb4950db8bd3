// The chat-move wait: what it does after its delay, with the editor host's
// answers given by the test, on its own named thread, and its cancel.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/named_thread.hpp"
#include "editor/chat_host_flags.hpp"
#include "lifecycle/chat_move_wait.hpp"
#include "support/wait.hpp"

namespace zembrook::lifecycle {
namespace {

using namespace std::chrono_literals;

struct Host {
    std::optional<editor::OpenEditor> open;
    Status move_result{};
    std::mutex lock;
    std::vector<bool> moves;
    std::string moved_on;  // the thread the move ran on

    ChatMoveHost hooks() {
        return ChatMoveHost{[this] { return open; },
                            [this](bool in_window) -> Status {
                                std::lock_guard guard(lock);
                                moves.push_back(in_window);
                                moved_on = current_thread_name();
                                return move_result;
                            }};
    }
};

editor::OpenEditor editor_with_chat_in_window(bool in_window) { return {"/games/g", "chat-1", in_window}; }

TEST(ChatMoveWait, AfterTheDelayAnUnansweredChatGoesToTheDock) {
    struct Case {
        std::string name;
        bool counter_moved;
        std::optional<editor::OpenEditor> open;
        Status move_result;
        ChatMoveOutcome outcome;
        bool asked_after;
        std::vector<bool> moves;
        std::string printed;
    };
    const Case cases[] = {
        {"moved meanwhile", true, editor_with_chat_in_window(true), {}, ChatMoveOutcome::moved_meanwhile, true, {}, ""},
        {"no editor", false, std::nullopt, {}, ChatMoveOutcome::nothing_to_move, false, {}, ""},
        {"already in the dock", false, editor_with_chat_in_window(false), {}, ChatMoveOutcome::nothing_to_move, false, {},
         ""},
        {"unanswered", false, editor_with_chat_in_window(true), {}, ChatMoveOutcome::moved_to_dock, true, {false},
         "chat_move_unanswered\n"},
        {"move fails", false, editor_with_chat_in_window(true), fail("editor_not_connected"),
         ChatMoveOutcome::move_failed, false, {false},
         "chat_move_unanswered\nchat_move_unanswered_not_moved:editor_not_connected\n"},
    };
    for (const auto& c : cases) {
        Host host;
        host.open = c.open;
        host.move_result = c.move_result;
        chat_move_asked().store(true);
        const std::uint64_t asked_at = chat_move_counter().load();
        if (c.counter_moved) ++chat_move_counter();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(chat_move_wait(0ns, asked_at, host.hooks()), c.outcome) << c.name;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed) << c.name;
        EXPECT_EQ(chat_move_asked().load(), c.asked_after) << c.name;
        EXPECT_EQ(host.moves, c.moves) << c.name;
    }
}

TEST(ChatMoveWait, RunsOnItsOwnThreadAndACancelEndsItUntouched) {
    Host host;
    host.open = editor_with_chat_in_window(true);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(start_chat_move_wait(0ns, chat_move_counter().load(), host.hooks()));
    EXPECT_TRUE(test::wait_until(
        [&] {
            std::lock_guard guard(host.lock);
            return !host.moves.empty();
        },
        10s));
    (void)::testing::internal::GetCapturedStderr();
    {
        std::lock_guard guard(host.lock);
        EXPECT_EQ(host.moved_on, "zembrook-chat-move-wait");
    }

    // A wait asked to sleep an hour is woken by the cancel and does nothing.
    Host quiet;
    quiet.open = editor_with_chat_in_window(true);
    chat_move_asked().store(true);
    std::atomic<int> outcome{-1};
    std::thread waiting([&] { outcome = static_cast<int>(chat_move_wait(1h, chat_move_counter().load(), quiet.hooks())); });
    cancel_chat_move_waits();
    waiting.join();
    resume_chat_move_waits();
    EXPECT_EQ(outcome.load(), static_cast<int>(ChatMoveOutcome::cancelled));
    EXPECT_TRUE(quiet.moves.empty());
    EXPECT_TRUE(chat_move_asked().load());
}

TEST(ChatMoveWait, TheEditorsOwnLeastFormOnlyClearsTheQuestion) {
    chat_move_asked().store(true);
    EXPECT_EQ(chat_move_wait(0ns, chat_move_counter().load()), ChatMoveOutcome::nothing_to_move);
    EXPECT_FALSE(chat_move_asked().load());
    EXPECT_EQ(editor::set_chat_in_window(false).error(), "editor_not_open");
}

}  // namespace
}  // namespace zembrook::lifecycle
