#pragma once
// The folders the person picked for model downloads, as the local models
// keep them in support/local-models/download-folders.json.

#include <filesystem>
#include <vector>

namespace zembrook {

// In their stored order; empty when the file is missing, unreadable or malformed.
std::vector<std::filesystem::path> read_model_download_folders(const std::filesystem::path& support_folder);

}  // namespace zembrook
