#include "lifecycle/local_updates.hpp"

#include <cstdlib>
#include <mutex>

#include "base/app_version.hpp"
#include "base/utf8.hpp"
#include "diagnostics/release_notice.hpp"
#include "process/desktop_open.hpp"
#include "telemetry/desktop_events.hpp"

namespace zembrook::lifecycle {
namespace {

std::mutex g_shown_lock;  // guards g_shown
std::optional<std::string> g_shown;

}  // namespace

std::optional<VersionTriple> parse_version_triple(std::string_view text) {
    VersionTriple triple{};
    std::size_t part = 0, start = 0;
    while (true) {
        auto end = text.find('.', start);
        std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part >= 3 || piece.empty() || (piece.size() > 1 && piece[0] == '0')) return std::nullopt;
        std::uint64_t value = 0;
        for (char c : piece) {
            if (c < '0' || c > '9') return std::nullopt;
            std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
            if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
            value = value * 10 + digit;
        }
        triple[part++] = value;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (part != 3) return std::nullopt;
    return triple;
}

LocalUpdateStatus build_local_update_status(bool refresh) {
    LocalUpdateStatus status;
    status.current_version = std::string(kAppVersion);
    auto notice = read_linux_release_notice(refresh);
    auto running = parse_version_triple(kAppVersion);
    if (notice && notice->latest && running) {
        auto latest = parse_version_triple(*notice->latest);
        if (latest && *latest > *running) {
            status.phase = "available";
            status.target_version = *notice->latest;
        }
    }
    return status;
}

Status open_download_page() {
    auto notice = read_linux_release_notice(false);
    std::string page = notice ? notice->download_page : std::string(kBuiltInDownloadPage);
    return open_in_default_browser(page);
}

Result<UpdateRequirement> check_update_requirement(AppState& state) {
    const char* override_text = std::getenv("ZEMBROOK_TEST_MINIMUM_SUPPORTED_VERSION");
    if (override_text == nullptr) return fail("update_requirement_platform_unsupported");
    std::string_view raw(override_text);
    if (utf8_lossy(raw) != raw) return fail("update_requirement_platform_unsupported");
    std::string minimum(trim_whitespace(raw));
    if (minimum.empty()) return fail("update_requirement_platform_unsupported");
    auto running = parse_version_triple(kAppVersion);
    if (!running) return fail("update_requirement_running_version_unreadable");
    auto wanted = parse_version_triple(minimum);
    if (!wanted) return fail("update_requirement_override_invalid");
    UpdateRequirement answer{std::string(kAppVersion), minimum, *running < *wanted, true};
    if (answer.required) {
        std::string key = answer.running_version + ":" + minimum;
        bool first;
        {
            std::lock_guard lock(g_shown_lock);
            first = g_shown != key;
            if (first) g_shown = key;
        }
        if (first) {
            codec::Json properties = codec::Json::Object{};
            properties["runningVersion"] = answer.running_version;
            properties["minimumSupported"] = minimum;
            properties["override"] = true;
            track_desktop_event(state.local_db_path(), "desktop.update_required_shown", properties);
        }
    }
    return answer;
}

}  // namespace zembrook::lifecycle

// The codecs of the records local_updates.hpp declares.
namespace zembrook::lifecycle {
ZEMBROOK_RECORD_CODEC(LocalUpdateStatus);
ZEMBROOK_RECORD_CODEC(RequiredUpdateFetch);
ZEMBROOK_RECORD_CODEC(UpdateRequirement);
}  // namespace zembrook::lifecycle
