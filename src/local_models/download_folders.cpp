#include "local_models/download_folders.hpp"

#include "local_models/download_records.hpp"

namespace zembrook {

std::vector<std::filesystem::path> read_model_download_folders(const std::filesystem::path& support_folder) {
    auto picked = local_models::read_picked_folders(support_folder / "local-models" / local_models::kDownloadFoldersFile);
    return {picked.record.folders.begin(), picked.record.folders.end()};
}

}  // namespace zembrook
