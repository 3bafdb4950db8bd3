// Closing the main window while turns run: the page's question and its
// answers, the standing choices, and the native path that first sends the
// window away and then asks.

#include <gtest/gtest.h>

#include <mutex>

#include "director/running_turns.hpp"
#include "ipc/event_bus.hpp"
#include "lifecycle/close_during_turn.hpp"
#include "lifecycle/main_window.hpp"
#include "lifecycle/quit.hpp"
#include "play/after_play_flag.hpp"
#include "state/local_db.hpp"
#include "state/settings.hpp"
#include "support/test_host.hpp"
#include "telemetry/desktop_events.hpp"
#include "support/wait.hpp"

namespace zembrook::lifecycle {
namespace {

using namespace std::chrono_literals;

class RecordingWindow final : public MainWindow {
public:
    bool exists() override { return true; }
    bool visible() override { return true; }
    void bring_forward() override {}
    void bring_forward_plainly() override { ++forward; }
    void request_exit(int status) override { exits.push_back(status); }
    bool minimize() override {
        ++minimized;
        return true;
    }
    std::optional<std::string> title() override { return current_title; }
    void set_title(std::string_view t) override { current_title = std::string(t); }
    void ask(Question q, std::function<void(std::optional<std::size_t>)> a) override {
        asked.push_back(q);
        answer = std::move(a);
    }
    int forward = 0, minimized = 0;
    std::vector<int> exits;
    std::string current_title = "Zembrook";
    std::vector<Question> asked;
    std::function<void(std::optional<std::size_t>)> answer;
};

struct CloseHost {
    test::TempDir data;
    ipc::testing::TestState state{data.path()};
    ipc::testing::TestApp app;
    std::shared_ptr<RecordingWindow> window = std::make_shared<RecordingWindow>();
    std::shared_ptr<director::RunningTurns> turns = std::make_shared<director::RunningTurns>();
    std::mutex lock;
    std::vector<std::string> events;
    ipc::EventBus::SinkId sink;

    CloseHost() {
        reset_close_question_for_test();
        // The database exists before anything writes to it, as setup leaves it.
        (void)open_local_state_db(state.local_db_path());
        state.service_set.add(std::static_pointer_cast<MainWindow>(window));
        state.service_set.add(turns);
        app.manage(&state);
        sink = ipc::event_bus().add_sink([this](std::string_view name, std::string_view payload) {
            std::lock_guard l(lock);
            events.push_back(std::string(name) + " " + std::string(payload));
        });
    }
    ~CloseHost() {
        // The outbox's worker is done with this test's database before it goes.
        flush_product_events_at_exit(state.local_db_path());
        ipc::event_bus().remove_sink(sink);
        reset_close_question_for_test();
    }
    std::vector<std::string> heard() {
        std::lock_guard l(lock);
        return std::exchange(events, {});
    }
};

TEST(CloseDuringTurn, WithoutATurnTheWindowCloses) {
    CloseHost host;
    EXPECT_FALSE(guard_close_during_turn(host.app));
    EXPECT_TRUE(host.heard().empty());
}

TEST(CloseDuringTurn, ThePageIsAskedOnceAndItsAnswersAreRead) {
    CloseHost host;
    host.turns->started("chat-1", "op-1");
    EXPECT_TRUE(guard_close_during_turn(host.app));
    EXPECT_EQ(host.heard(), std::vector<std::string>{
                                R"(desktop:close_during_turn {"variant":"building","turns":1,"chat":"","agents":0,"notifies":false})"});
    EXPECT_EQ(host.window->forward, 1);
    // Held silently while the question is out.
    EXPECT_TRUE(guard_close_during_turn(host.app));
    EXPECT_TRUE(host.heard().empty());

    // "Quit" with a capital is no quit: the window stays.
    answer_close_during_turn(host.app, "Quit", true);
    EXPECT_TRUE(host.window->exits.empty());
    EXPECT_EQ(standing_close_choice(), "ask");
    // No question out: an answer does nothing.
    answer_close_during_turn(host.app, "quit", false);
    EXPECT_TRUE(host.window->exits.empty());

    // Keep, and do not ask again: the window goes to the back, the choice is kept.
    EXPECT_TRUE(guard_close_during_turn(host.app));
    answer_close_during_turn(host.app, "keep", true);
    EXPECT_EQ(host.window->minimized, 1);
    EXPECT_EQ(host.window->current_title, "Building your game \u2013 Zembrook");
    EXPECT_EQ(standing_close_choice(), "keep");
    std::string stored;
    EXPECT_TRUE(test::wait_until([&] {
        auto db = open_local_state_db(host.state.local_db_path());
        auto read = db ? read_close_during_turn_setting(*db) : Result<std::string>(fail("closed"));
        return read && (stored = *read) == "keep";
    }, 10s)) << stored;

    // The window comes back with its title; the standing choice keeps it
    // running without a question.
    restore_main_window_after_turn(host.app);
    EXPECT_EQ(host.window->current_title, "Zembrook");
    host.heard();
    EXPECT_TRUE(guard_close_during_turn(host.app));
    EXPECT_EQ(host.window->minimized, 2);
    EXPECT_TRUE(host.heard().empty());
}

TEST(CloseDuringTurn, AStandingQuitQuitsAndLetsTheCloseThrough) {
    CloseHost host;
    host.turns->started("chat-1", "op-1");
    remember_standing_close_choice("quit");
    EXPECT_TRUE(guard_close_during_turn(host.app));
    EXPECT_EQ(host.window->exits, std::vector<int>{0});
    EXPECT_TRUE(quitting_during_turn());
    EXPECT_FALSE(guard_close_during_turn(host.app));
}

TEST(CloseDuringTurn, NativelyTheWindowGoesAwayFirstThenItAsks) {
    CloseHost host;
    set_after_play(false);
    host.turns->started("chat-1", "op-1");
    host.turns->started("chat-2", "op-2");
    EXPECT_TRUE(guard_close_during_turn(host.app));
    EXPECT_EQ(host.window->minimized, 1);
    EXPECT_TRUE(host.window->asked.empty());

    restore_main_window_after_turn(host.app);
    EXPECT_TRUE(guard_close_during_turn(host.app));
    ASSERT_EQ(host.window->asked.size(), 1u);
    const auto& q = host.window->asked[0];
    EXPECT_EQ(q.title, "Stop the turns and quit?");
    EXPECT_EQ(q.message, "Zembrook is still building your game in 2 chats. Quitting now stops them.");
    EXPECT_EQ(q.buttons, (std::vector<std::string>{"Keep building", "Quit"}));
    // Held while the dialog is up; "Quit" exits.
    EXPECT_TRUE(guard_close_during_turn(host.app));
    EXPECT_EQ(host.window->asked.size(), 1u);
    host.window->answer(1);
    EXPECT_EQ(host.window->exits, std::vector<int>{0});
    EXPECT_TRUE(quitting_during_turn());
}

}  // namespace
}  // namespace zembrook::lifecycle

#include "lifecycle/exit_hold.hpp"

namespace zembrook::lifecycle {
namespace {

// No editor is hosted in this build, so no exit request is held, a restart's
// least of all.
TEST(ExitHold, WithoutAnEditorEveryExitPasses) {
    ipc::testing::TestApp app;
    EXPECT_FALSE(hold_exit_for_editor_save(app, 0));
    CloseHost host;
    host.turns->started("chat-1", "op-1");
    EXPECT_FALSE(hold_exit_for_editor_save(host.app, std::nullopt));
    EXPECT_FALSE(hold_exit_for_editor_save(host.app, kRestartExitStatus));
    EXPECT_TRUE(host.window->exits.empty());
}

}  // namespace
}  // namespace zembrook::lifecycle
