#include "lifecycle/dropped_folders.hpp"

#include <algorithm>
#include <filesystem>

#include "base/os_error.hpp"
#include "attachments/attachment_kinds.hpp"

namespace zembrook::lifecycle {
namespace fs = std::filesystem;

Result<DroppedFiles> expand_dropped_folders(const std::vector<std::string>& paths) {
    std::vector<std::string> gathered;
    for (const auto& path : paths) {
        std::error_code ec;
        if (!fs::is_directory(path, ec)) {
            gathered.push_back(path);
            continue;
        }
        fs::directory_iterator it(path, ec);
        if (ec) return fail("dropped_folder_unreadable:" + os_error_text(ec.value()));
        std::vector<fs::path> kept;
        std::size_t seen = 0;
        for (; it != fs::directory_iterator() && seen < kDroppedFolderEntryLimit; it.increment(ec), ++seen) {
            if (ec) break;
            std::error_code entry_ec;
            if (!it->is_regular_file(entry_ec) || entry_ec) continue;
            if (attachments::attachment_kind_of_path(it->path())) kept.push_back(it->path());
        }
        // fs::path orders component by component.
        std::sort(kept.begin(), kept.end());
        for (const auto& file : kept) gathered.push_back(file.string());
    }
    DroppedFiles answer;
    if (gathered.size() > kDropLimit) {
        answer.left_out = gathered.size() - kDropLimit;
        gathered.resize(kDropLimit);
    }
    answer.files = std::move(gathered);
    return answer;
}

}  // namespace zembrook::lifecycle

// The codecs of the records dropped_folders.hpp declares.
namespace zembrook::lifecycle {
ZEMBROOK_RECORD_CODEC(DroppedFiles);
}  // namespace zembrook::lifecycle
