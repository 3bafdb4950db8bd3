#pragma once
// What a chat notification would show, and the short memory that keeps the
// same notification from going out twice within 60 seconds.
//
// On this desktop no notifier is offered for chat notifications: a prepared
// notification is not shown and one line goes to standard error instead.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zembrook::chats {

// The first 240 characters of the title, a line feed, the first 240 of the body.
std::string chat_notification_text(std::string_view title, std::string_view body);

// "question", "failed" or "build", compared exactly; none otherwise.
std::optional<std::string_view> chat_notification_kind(std::optional<std::string_view> kind);

// Kind "build" only: the first 40 characters, none when blank.
std::optional<std::string> chat_notification_play_label(std::optional<std::string_view> kind,
                                                         std::optional<std::string_view> label);

class RecentNotifications {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kMemory{60};

    // True (and remembered from `now`) unless the same chat had the same
    // text within the last 60 seconds; a repeat does not extend the time.
    bool is_new(std::string_view chat_id, std::string_view text, Clock::time_point now);

    static RecentNotifications& shared();

private:
    std::mutex lock_;  // guards seen_
    std::map<std::pair<std::string, std::string>, Clock::time_point> seen_;
};

}  // namespace zembrook::chats
