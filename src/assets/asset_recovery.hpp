#pragma once
// The asset library's pending retention records, which start-up retries.

#include <filesystem>
#include <vector>

#include "base/result.hpp"
#include "native/startup_hooks.hpp"
#include "state/sqlite.hpp"

namespace zembrook {

// The retention records still waiting for work.
Result<std::vector<AssetRetentionRecord>> list_pending_asset_retention(sql::Connection& db);
Status retry_asset_retention(const AssetRetentionRecord& record);

}  // namespace zembrook
