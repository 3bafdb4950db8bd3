#include "chats/chat_notices.hpp"

#include "base/utf8.hpp"

namespace zembrook::chats {

std::string chat_notification_text(std::string_view title, std::string_view body) {
    return std::string(first_chars(title, 240)) + "\n" + std::string(first_chars(body, 240));
}

std::optional<std::string_view> chat_notification_kind(std::optional<std::string_view> kind) {
    if (!kind) return std::nullopt;
    for (std::string_view known : {"question", "failed", "build"})
        if (*kind == known) return known;
    return std::nullopt;
}

std::optional<std::string> chat_notification_play_label(std::optional<std::string_view> kind,
                                                         std::optional<std::string_view> label) {
    if (chat_notification_kind(kind) != "build" || !label) return std::nullopt;
    std::string_view cut = first_chars(*label, 40);
    if (trim_whitespace(cut).empty()) return std::nullopt;
    return std::string(cut);
}

bool RecentNotifications::is_new(std::string_view chat_id, std::string_view text, Clock::time_point now) {
    std::lock_guard hold(lock_);
    std::erase_if(seen_, [&](const auto& entry) { return now - entry.second >= kMemory; });
    return seen_.try_emplace({std::string(chat_id), std::string(text)}, now).second;
}

RecentNotifications& RecentNotifications::shared() {
    static RecentNotifications recent;
    return recent;
}

}  // namespace zembrook::chats
