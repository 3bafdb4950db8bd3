#include "lifecycle/renderer_notice.hpp"

#include <sys/stat.h>

#include <cstdio>

#include "base/own_files.hpp"
#include "state/time_and_ids.hpp"

namespace zembrook::lifecycle {

bool chromeos_renderer_notice(bool fallback_decided, const std::filesystem::path& data_folder, bool take) {
    if (!fallback_decided) return false;
    const auto marker = data_folder / kRendererNoticeMarker;
    struct stat st {};
    const bool due = ::stat(marker.c_str(), &st) != 0;
    if (due && take) {
        if (auto kept = write_own_file(marker, now_rfc3339_utc()); !kept)
            std::fprintf(stderr, "chromeos_renderer_notice_not_kept:%s\n", kept.error().c_str());
    }
    return due;
}

}  // namespace zembrook::lifecycle
