#pragma once
// What the playtest share dialog reports when it closes or fails, turned
// into product events: "desktop.playtest_share_closed" and
// "desktop.playtest_share_failed" (only for an error worth reporting; a
// creator stopping the play pack is none).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "codec/json.hpp"

namespace zembrook::playtests {

inline constexpr std::uint64_t kShareDialogLongestMs = 86'399'999;

struct ShareDialogReport {
    bool closed = false;
    std::string step;
    std::optional<std::string> error;
    std::optional<std::uint64_t> ms;
};

// The event's name and properties, nothing when nothing is recorded, or
// "playtest_share_step_unknown".
Result<std::optional<std::pair<std::string, codec::Json>>> share_dialog_event(const ShareDialogReport& report);

// Queues the event (if any) for the outbox.
Status report_share_dialog(const std::filesystem::path& db_path, const ShareDialogReport& report);

}  // namespace zembrook::playtests
