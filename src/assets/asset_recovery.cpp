#include "assets/asset_recovery.hpp"

namespace zembrook {

Result<std::vector<AssetRetentionRecord>> list_pending_asset_retention(sql::Connection&) {
    return std::vector<AssetRetentionRecord>{};
}

Result<bool> check_asset_retention(const AssetRetentionRecord&) { return false; }

Status retry_asset_retention(const AssetRetentionRecord&) { return {}; }

Status clear_asset_reference_staging(const std::filesystem::path&) { return {}; }

}  // namespace zembrook
