#pragma once
// The folder scan behind the page's folder card: the picked folder checked
// and made canonical, then its compatibility report, taken from the cache of
// recent scans when the page asks to reuse an open scan, else inspected
// under the page's check id (so `cancel_folder_check` can stop it) and kept
// for the chat creation that usually follows.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "compat/inspection.hpp"
#include "compat/report_cache.hpp"
#include "engines/folder_checks.hpp"
#include "path_policy/stop_check.hpp"

namespace zembrook::compat {

struct FolderScanRequest {
    std::string folderPath;
    std::optional<std::string> checkId;  // scans without one are never kept
    bool reuseOpenScan = false;
};

using CompatReportCache = ReportCache<CompatibilityScan>;

// The process-wide cache of reports, on the monotonic clock.
CompatReportCache& compat_report_cache();

// A copy of the process-wide cache's report of this folder, when it is
// younger than `age_limit` and the folder is unchanged (see ReportCache).
std::optional<CompatibilityScan> lookup_cached_compat_report(const engines::SelectedFolder& folder,
                                                             ReportClock::duration age_limit);

// Keeps a copy of the report in the process-wide cache.
void store_compat_report(const engines::SelectedFolder& folder, std::optional<FolderModifiedTime> modified,
                         const CompatibilityScan& report);

// The inspection a scan runs; tests wrap the real one.
using FolderCompatCheck =
    std::function<Result<CompatibilityScan>(const engines::SelectedFolder&, std::string_view, const StopCheck&)>;

// The answer's `resolvedFolder` is the canonical path (invalid UTF-8
// replaced) when it differs from the path given, compared component by
// component, and absent otherwise, whatever the report held. Errors: the
// folder check's texts ("selected_folder_unavailable:",
// "selected_folder_metadata_failed:", "selected_folder_is_not_directory"),
// the inspection's, "folder_check_cancelled" once the check id was
// cancelled; a failed scan keeps nothing.
Result<CompatibilityScan> scan_folder_body(const FolderScanRequest& request);
Result<CompatibilityScan> scan_folder_body(const FolderScanRequest& request, CompatReportCache& cache,
                                           const FolderCompatCheck& check);

}  // namespace zembrook::compat
