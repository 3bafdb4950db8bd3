#pragma once
// The asset work that start-up repairs: interrupted asset turns and the
// library's pending retention records.

#include <filesystem>
#include <vector>

#include "base/result.hpp"
#include "native/startup_hooks.hpp"
#include "state/sqlite.hpp"

namespace zembrook {

// Recovers interrupted asset turns under "asset-turns-v1" in the data folder.
Status recover_local_asset_turns(const std::filesystem::path& data_folder);

// The retention records still waiting for work.
Result<std::vector<AssetRetentionRecord>> list_pending_asset_retention(sql::Connection& db);
Status retry_asset_retention(const AssetRetentionRecord& record);

}  // namespace zembrook
