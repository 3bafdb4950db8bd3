#pragma once
// What start-up asks of the asset library: its pending retention records,
// which start-up checks and retries, and the staging copies of selected asset
// references, which it clears. The asset library does not exist in this
// build, so no record is pending, none needs work and nothing is staged.

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "state/sqlite.hpp"

namespace zembrook {

// One pending retention record of the asset library.
struct AssetRetentionRecord {
    std::string key;
};

// The retention records still waiting for work: none.
Result<std::vector<AssetRetentionRecord>> list_pending_asset_retention(sql::Connection& db);
// Whether a pending record still needs work.
Result<bool> check_asset_retention(const AssetRetentionRecord& record);
Status retry_asset_retention(const AssetRetentionRecord& record);

// Removes the staging copies of selected asset references: nothing is staged.
Status clear_asset_reference_staging(const std::filesystem::path& data_folder);

}  // namespace zembrook
