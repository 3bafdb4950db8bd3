#include "account/ui_stall_record.hpp"

#include <chrono>

#include "base/own_files.hpp"
#include "codec/record.hpp"

namespace zembrook {
namespace {

struct UiStallFile {
    std::uint32_t schemaVersion = 1;
    std::string state;
    std::uint64_t atUnixMs = 0;
    std::uint64_t stalledMs = 0;
    std::string currentActivity;
    std::optional<std::uint64_t> currentActivityAgeMs;
    std::string lastFinishedActivity;
    std::optional<std::uint64_t> lastFinishedActivityAgeMs;
};

using codec::optional_null;
using codec::required;
ZEMBROOK_RECORD(UiStallFile, required<&R::schemaVersion>("schemaVersion"), required<&R::state>("state"),
                required<&R::atUnixMs>("atUnixMs"), required<&R::stalledMs>("stalledMs"),
                required<&R::currentActivity>("currentActivity"),
                optional_null<&R::currentActivityAgeMs>("currentActivityAgeMs"),
                required<&R::lastFinishedActivity>("lastFinishedActivity"),
                optional_null<&R::lastFinishedActivityAgeMs>("lastFinishedActivityAgeMs"));

}  // namespace

void record_ui_stall(const std::filesystem::path& data_folder, const UiStallRecord& record) {
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    UiStallFile file{1,
                     record.recovered ? "recovered" : "stalled",
                     static_cast<std::uint64_t>(now < 0 ? 0 : now),
                     record.stalled_ms,
                     record.current_activity.empty() ? "none" : record.current_activity,
                     record.current_activity_age_ms,
                     record.last_finished_activity.empty() ? "none" : record.last_finished_activity,
                     record.last_finished_activity_age_ms};
    (void)write_own_file(data_folder / kUiStallFile, codec::write(file));
}

}  // namespace zembrook
