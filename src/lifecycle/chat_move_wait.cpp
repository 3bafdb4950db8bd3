#include "lifecycle/chat_move_wait.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "base/named_thread.hpp"
#include "editor/chat_host_flags.hpp"

namespace zembrook::lifecycle {
namespace {

struct Sleepers {
    std::mutex lock;
    std::condition_variable wake;
    bool cancelled = false;
};

Sleepers& sleepers() {
    static Sleepers s;
    return s;
}

// True when the full delay passed; false when a cancel came first.
bool sleep_unless_cancelled(std::chrono::nanoseconds delay) {
    auto& s = sleepers();
    std::unique_lock lock(s.lock);
    return !s.wake.wait_for(lock, delay, [&] { return s.cancelled; });
}

}  // namespace

ChatMoveOutcome chat_move_wait(std::chrono::nanoseconds delay, std::uint64_t counter_when_asked,
                               const ChatMoveHost& host) {
    delay = std::clamp<std::chrono::nanoseconds>(delay, std::chrono::nanoseconds(0), kChatMoveDelayLimit);
    if (!sleep_unless_cancelled(delay)) return ChatMoveOutcome::cancelled;
    if (chat_move_counter().load() != counter_when_asked) return ChatMoveOutcome::moved_meanwhile;
    auto open = host.open_editor ? host.open_editor() : std::nullopt;
    if (!open || !open->chat_in_app_window) {
        chat_move_asked().store(false);
        return ChatMoveOutcome::nothing_to_move;
    }
    std::fputs("chat_move_unanswered\n", stderr);
    Status moved = fail("editor_not_open");
    if (host.set_chat_in_window) moved = host.set_chat_in_window(false);
    if (!moved) {
        chat_move_asked().store(false);
        std::fprintf(stderr, "chat_move_unanswered_not_moved:%s\n", moved.error().c_str());
        return ChatMoveOutcome::move_failed;
    }
    return ChatMoveOutcome::moved_to_dock;
}

Status start_chat_move_wait(std::chrono::nanoseconds delay, std::uint64_t counter_when_asked, ChatMoveHost host) {
    auto thread = spawn_named_thread("zembrook-chat-move-wait", [delay, counter_when_asked, host = std::move(host)] {
        (void)chat_move_wait(delay, counter_when_asked, host);  // its outcome is told on standard error
    });
    if (!thread) return fail(thread.error());
    thread->detach();
    return {};
}

void cancel_chat_move_waits() {
    auto& s = sleepers();
    {
        std::lock_guard lock(s.lock);
        s.cancelled = true;
    }
    s.wake.notify_all();
}

void resume_chat_move_waits() {
    auto& s = sleepers();
    std::lock_guard lock(s.lock);
    s.cancelled = false;
}

}  // namespace zembrook::lifecycle
