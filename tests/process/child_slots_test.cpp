// The editor's and the preview's child slots, their hand-over to the
// reaping queue and the editor's exit watcher.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "process/child_registry.hpp"
#include "process/child_slots.hpp"
#include "process/editor_exit_watch.hpp"
#include "process/exit_cleanup.hpp"
#include "process/spawned_child.hpp"
#include "support/shell_child.hpp"
#include "support/wait.hpp"

namespace zembrook::test {
namespace {

using namespace std::chrono_literals;

bool ended(process::StartedChild& child) {
    auto status = process::poll_child_exit(child);
    return status && status->has_value();
}

TEST(ChildSlots, EditorChildIsRunningNeverWaitsForTheSlot) {
    process::ChildSlot slot;
    EXPECT_FALSE(process::editor_child_is_running(slot));  // empty

    slot.child = start_shell("exec sleep 30");
    EXPECT_TRUE(process::editor_child_is_running(slot));
    {
        // Held by someone else: answered at once as running.
        std::lock_guard held(slot.mutex);
        std::thread asker([&] { EXPECT_TRUE(process::editor_child_is_running(slot)); });
        asker.join();
    }
    ::kill(slot.child->pid(), SIGKILL);
    ASSERT_TRUE(wait_until([&] { return !process::editor_child_is_running(slot); }, 5s));
}

TEST(ChildSlots, RetainedChildrenAreSettledByTheReapingSweep) {
    process::PreviewChildSlots preview;
    process::ChildSlot editor;
    preview.game.slot.child = start_shell("exec sleep 30");
    preview.game.pid = preview.game.slot.child->pid();
    preview.extra.push_back(start_shell("exec sleep 30"));
    editor.child = start_shell("exit 0");
    const pid_t game = preview.game.pid;

    process::retain_preview_children(preview);
    process::retain_editor_child(editor);
    EXPECT_FALSE(preview.game.slot.child);
    EXPECT_EQ(preview.game.pid.load(), 0);
    EXPECT_TRUE(preview.extra.empty());
    EXPECT_FALSE(editor.child);
    EXPECT_EQ(process::reaping_queue_size(), 3u);

    ASSERT_TRUE(process::sweep_child_reaping_queue());
    EXPECT_EQ(process::reaping_queue_size(), 0u);
    EXPECT_NE(::kill(game, 0), 0) << "the game's group was stopped and reaped";
}

TEST(EditorExitWatch, RecordsHowTheEditorEnded) {
    struct Case {
        const char* what;
        const char* script;
        bool take_out_first;
        process::EditorExitRecord expected;
    };
    const Case cases[] = {
        {"a normal quit", "exit 0", false, {0, 0, false, 0, "0", true}},
        {"killed by signal 9", "kill -9 $$", false, {0, std::nullopt, true, 9, "signal: 9 (SIGKILL)", true}},
        {"taken out by the host", "exec sleep 30", true, {0, std::nullopt, false, 0, "unknown", true}},
    };
    for (const auto& c : cases) {
        process::ChildSlot slot;
        process::ExitSignal exited;
        std::mutex record_mutex;
        std::optional<process::EditorExitRecord> record;
        std::optional<std::pair<pid_t, std::string>> launched;
        slot.child = start_shell(c.script);
        const pid_t pid = slot.child->pid();
        std::optional<process::StartedChild> taken;
        if (c.take_out_first) taken = std::move(slot.child), slot.child.reset();
        launched.emplace(pid + 100000, "a newer editor");

        int callbacks = 0;
        process::EditorExitWatch watch;
        watch.pid = pid;
        watch.slot = &slot;
        watch.exited = &exited;
        watch.stop_requested = [] { return true; };
        watch.clear_launched_text = [&](pid_t ended) {
            if (launched && launched->first == ended) launched.reset();
        };
        watch.record_mutex = &record_mutex;
        watch.record = &record;
        watch.on_exit = [&](const process::EditorExitRecord& r) {
            ++callbacks;
            EXPECT_TRUE(exited.is_set()) << "the records are in place before the callback";
            EXPECT_EQ(r, *record);
        };
        watch.period = 20ms;
        std::thread watcher(process::watch_editor_child_exit, std::move(watch));
        EXPECT_TRUE(exited.wait_for(scaled(10s))) << c.what;
        watcher.join();

        auto expected = c.expected;
        expected.pid = pid;
        EXPECT_EQ(record, expected) << c.what;
        EXPECT_EQ(callbacks, 1) << c.what;
        EXPECT_FALSE(slot.child) << c.what;
        EXPECT_TRUE(launched) << c.what << ": a record naming another editor stays";
        if (taken) {
            ::kill(pid, SIGKILL);
            ASSERT_TRUE(wait_until([&] { return ended(*taken); }, 5s));
        }
    }
}

}  // namespace
}  // namespace zembrook::test
