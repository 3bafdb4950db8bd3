#include "playtests/share_dialog_report.hpp"

#include <algorithm>
#include <array>

#include "base/utf8.hpp"
#include "telemetry/desktop_events.hpp"
#include "telemetry/event_properties.hpp"

namespace zembrook::playtests {
namespace {

constexpr std::array<std::string_view, 6> kClosingSteps = {"open", "error", "preset", "export", "exported", "link_shown"};
constexpr std::array<std::string_view, 3> kFailureSteps = {"open", "presets", "survey"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& steps, std::string_view step) {
    return std::find(steps.begin(), steps.end(), step) != steps.end();
}

}  // namespace

Result<std::optional<std::pair<std::string, codec::Json>>> share_dialog_event(const ShareDialogReport& report) {
    codec::Json properties = codec::Json::Object{};
    properties["ms"] = std::min(report.ms.value_or(0), kShareDialogLongestMs);
    properties["step"] = report.step;
    if (report.closed) {
        if (!one_of(kClosingSteps, report.step)) return fail("playtest_share_step_unknown");
        return std::optional(std::pair{std::string("desktop.playtest_share_closed"), properties});
    }
    if (!one_of(kFailureSteps, report.step)) return fail("playtest_share_step_unknown");
    if (!report.error || trim_whitespace(*report.error).empty() || *report.error == "play_pack_cancelled")
        return std::optional<std::pair<std::string, codec::Json>>{};
    return std::optional(
        std::pair{std::string("desktop.playtest_share_failed"), reason_event_properties(*report.error, properties)});
}

Status report_share_dialog(const std::filesystem::path& db_path, const ShareDialogReport& report) {
    auto event = TRY(share_dialog_event(report));
    if (event) track_desktop_event(db_path, event->first, event->second);
    return {};
}

}  // namespace zembrook::playtests
