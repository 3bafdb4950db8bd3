#include "compat/folder_scan.hpp"

#include <vector>

#include "base/utf8.hpp"

namespace zembrook::compat {
namespace {

// The path's components: "//" and "." inside it and a trailing "/" make no
// difference, ".." does (the canonical path resolved it through links).
std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> parts;
    if (path.starts_with('/')) parts.push_back("/");
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        auto part = path.substr(at, end - at);
        if (!part.empty() && part != ".") parts.push_back(part);
        at = end + 1;
    }
    return parts;
}

bool same_path(std::string_view a, std::string_view b) { return path_components(a) == path_components(b); }

CompatibilityScan with_resolved_folder(CompatibilityScan report, std::string_view given, const std::string& canonical) {
    report.resolvedFolder.reset();
    if (!same_path(given, canonical)) report.resolvedFolder = utf8_lossy(canonical);
    return report;
}

}  // namespace

CompatReportCache& compat_report_cache() {
    static CompatReportCache cache;
    return cache;
}

std::optional<CompatibilityScan> lookup_cached_compat_report(const engines::SelectedFolder& folder,
                                                             ReportClock::duration age_limit) {
    return compat_report_cache().lookup(folder, age_limit);
}

void store_compat_report(const engines::SelectedFolder& folder, std::optional<FolderModifiedTime> modified,
                         const CompatibilityScan& report) {
    compat_report_cache().store(folder, modified, report);
}

Result<CompatibilityScan> scan_folder_body(const FolderScanRequest& request) {
    return scan_folder_body(request, compat_report_cache(), &check_folder_compatibility);
}

Result<CompatibilityScan> scan_folder_body(const FolderScanRequest& request, CompatReportCache& cache,
                                           const FolderCompatCheck& check) {
    auto folder = TRY(engines::read_selected_folder_identity(request.folderPath));
    if (request.reuseOpenScan) {
        if (auto cached = cache.lookup(folder, kScanReuseAge))
            return with_resolved_folder(std::move(*cached), request.folderPath, folder.path);
    }
    // Read before the inspection: a change made while it walks then makes
    // the kept report unusable instead of passing for the folder's state.
    auto modified = read_folder_modified_time(folder.path);
    auto registration = engines::register_folder_check(request.checkId);
    auto report = TRY(check(folder, folder.path, registration.stop_check()));
    if (request.checkId) cache.store(folder, modified, report);
    return with_resolved_folder(std::move(report), request.folderPath, folder.path);
}

}  // namespace zembrook::compat
