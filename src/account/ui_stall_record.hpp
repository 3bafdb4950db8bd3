#pragma once
// "last-ui-stall-v1.json": what the UI thread was doing when it stopped
// answering, and how long the stall lasted once it answered again.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zembrook {

inline constexpr std::string_view kUiStallFile = "last-ui-stall-v1.json";

struct UiStallRecord {
    bool recovered = false;           // false: stalled now; true: the stall ended
    std::uint64_t stalled_ms = 0;     // how long the UI thread has not answered, or did not
    std::string current_activity;     // "none" when empty
    std::optional<std::uint64_t> current_activity_age_ms;
    std::string last_finished_activity;  // "none" when empty
    std::optional<std::uint64_t> last_finished_activity_age_ms;
};

// Replaces the file in the data folder; failures are ignored.
void record_ui_stall(const std::filesystem::path& data_folder, const UiStallRecord& record);

}  // namespace zembrook
