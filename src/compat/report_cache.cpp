#include "compat/report_cache.hpp"

#include <sys/stat.h>

namespace zembrook::compat {

std::optional<FolderModifiedTime> read_folder_modified_time(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FolderModifiedTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                              static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

}  // namespace zembrook::compat
