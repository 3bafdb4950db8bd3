#pragma once
// What the cloud service publishes about the newest Linux release: the
// newest version and the download page. Fetched from
// "<service>/v1/linux/app/version" with a 10-second limit and kept for the
// process; a notice less than 30 minutes old is reused unless a refresh is
// asked for. A failed fetch prints "linux_release_check_failed:<error>" and
// keeps the notice there was. Fetch failures are update manifest codes:
// "update_manifest_fetch_failed.connect_failed" (no name, no connection),
// ".connect_timeout" (no connection within the limit), ".timeout" (connected,
// no whole answer within the limit), ".request", ".client", ".http_<status>",
// each followed by ":" and a detail; "update_manifest_invalid" for a body that
// is no JSON object.

#include <chrono>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace zembrook {

// The product's own download page, used when the notice names none or one
// that is not https.
inline constexpr std::string_view kBuiltInDownloadPage = "https://zembrook.com/download";

struct LinuxReleaseNotice {
    std::string download_page;
    std::optional<std::string> latest;
    std::chrono::steady_clock::time_point fetched_at;
};

// A copy of the notice, fetched first when needed (one fetch at a time: a
// second caller waits for the first one's answer).
std::optional<LinuxReleaseNotice> read_linux_release_notice(bool refresh);

// A fresh notice, fetched now (after any fetch already under way); its
// failure is answered, and the notice there was is kept.
Result<LinuxReleaseNotice> refresh_linux_release_notice();

// For tests: forget the notice.
void forget_linux_release_notice();

}  // namespace zembrook
