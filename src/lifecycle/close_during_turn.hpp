#pragma once
// Closing the main window while the director works asks first: in the page
// when it can (the event "desktop:close_during_turn", answered by the
// command `answer_close_during_turn`), else in a native dialog; a standing
// choice ("keep" or "quit", the setting `close_during_turn`) answers without
// asking. Keeping sends the window to the background, minimised and
// retitled, while the turns go on; quitting records why and asks the shell
// to exit.
//
// The guard runs on the main thread when the window is asked to close, so it
// reads only memory: whether the page may ask (play's `after_play`, which
// the page sets with `note_after_play`), the running turns through the director's
// `live_turn_entries`, and the standing choice as start-up read it and the
// commands since stored it. Its product events are queued for the outbox's
// worker, and a standing choice is stored on a thread of its own: the main
// thread never waits for the database.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/record.hpp"
#include "ipc/app_handle.hpp"
#include "ipc/event_bus.hpp"

namespace zembrook::lifecycle {

struct CloseDuringTurnQuestion {
    std::string variant;  // "building", "working" or "waiting"
    std::uint64_t turns = 1;
    std::optional<std::string> chat;  // the only turn's chat title
    std::uint64_t agents = 0;
    bool notifies = false;
};
ZEMBROOK_RECORD(CloseDuringTurnQuestion, codec::required<&R::variant>("variant"), codec::required<&R::turns>("turns"),
                codec::optional_null<&R::chat>("chat"), codec::required<&R::agents>("agents"),
                codec::required<&R::notifies>("notifies"));
ZEMBROOK_RECORD_IN_SOURCE(CloseDuringTurnQuestion);

inline constexpr ipc::EventEntry kCloseDuringTurnEvent =
    ipc::event<CloseDuringTurnQuestion>("desktop:close_during_turn");

// True: hold the close (a question is out, or the window went to the back).
bool guard_close_during_turn(ipc::AppHandle& app);

// The page's answer: "keep", "quit", anything else cancels.
void answer_close_during_turn(ipc::AppHandle& app, const std::string& choice, bool dont_ask);

// The standing choice held in memory: "ask", "keep" or "quit".
std::string standing_close_choice();
void remember_standing_close_choice(std::string_view choice);

// Sends the main window to the background for running turns; false when it
// is there already or cannot be minimised.
bool minimize_main_window_for_turn(ipc::AppHandle& app);

// The window came back (focus) or the turns ended: its title returns and the
// background record empties.
void restore_main_window_after_turn(ipc::AppHandle& app);

// For tests: the question and background state back to the start.
void reset_close_question_for_test();

}  // namespace zembrook::lifecycle
