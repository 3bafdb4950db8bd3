#include "storage/media_folders.hpp"

#include <cstdlib>
#include <string>

#include "base/app_folders.hpp"

namespace zembrook {

Result<std::filesystem::path> resolve_media_folder(StorageKind kind) {
    if (kind == StorageKind::asset_library) {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return fail("storage_home_unknown: The account's home folder is not known.");
        return std::filesystem::path(home) / "Zembrook" / "Assets";
    }
    auto local_data = app_data_folder();
    if (!local_data) return fail("storage_local_data_unknown: " + local_data.error());
    return *local_data / std::string(storage_kind_folder_name(kind));
}

}  // namespace zembrook
