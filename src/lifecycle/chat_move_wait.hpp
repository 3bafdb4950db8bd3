#pragma once
// The chat-move wait: after the editor host asked the page whether the chat
// should move from the main window to the hosted editor's dock, this waits
// a moment (3 s when the question reached the page, 0 when it could not be
// asked) on the thread "zembrook-chat-move-wait", then moves an unanswered
// chat to the dock itself, unless the chat moved meanwhile.
//
// Today nothing starts it: the editor host that asks the question and
// moves the chat is not built (no editor is ever open, so a wait that did
// run would only clear the asked flag).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "base/result.hpp"
#include "editor/open_editor.hpp"

namespace zembrook::lifecycle {

// The longest the wait sleeps, whatever it is asked.
inline constexpr std::chrono::seconds kChatMoveDelayLimit{3};

// What the wait asks of the editor host; the editor area's own by default.
struct ChatMoveHost {
    std::function<std::optional<editor::OpenEditor>()> open_editor = editor::get_open_editor_project;
    std::function<Status(bool in_window)> set_chat_in_window = editor::set_chat_in_window;
};

enum class ChatMoveOutcome {
    cancelled,        // the wait was cancelled while it slept; nothing touched
    moved_meanwhile,  // the counter changed: the chat moved; the flag left alone
    nothing_to_move,  // no editor, or the chat is in the dock: the flag cleared
    moved_to_dock,    // moved by the wait; the flag is the move's
    move_failed,      // the move failed: the flag cleared
};

// The thread's body: sleeps `delay` (at most kChatMoveDelayLimit; a cancel
// wakes it), then decides as the outcomes say. Prints "chat_move_unanswered"
// before moving and "chat_move_unanswered_not_moved:<error>" when the move
// fails, each with a line feed, on standard error. Holds no lock while
// sleeping.
ChatMoveOutcome chat_move_wait(std::chrono::nanoseconds delay, std::uint64_t counter_when_asked,
                               const ChatMoveHost& host = {});

// Starts the wait on its own thread (not joined). Fails with the system's
// text when the thread cannot be started.
Status start_chat_move_wait(std::chrono::nanoseconds delay, std::uint64_t counter_when_asked, ChatMoveHost host = {});

// Wakes every sleeping wait and makes it end without acting (at exit);
// waits started later act again after `resume_chat_move_waits`.
void cancel_chat_move_waits();
void resume_chat_move_waits();

}  // namespace zembrook::lifecycle
