#include "assets/asset_recovery.hpp"

namespace zembrook {

// The asset library's retention records are written only by the asset
// library, which this build does not have: nothing is pending.
Result<std::vector<AssetRetentionRecord>> list_pending_asset_retention(sql::Connection&) {
    return std::vector<AssetRetentionRecord>{};
}

Status retry_asset_retention(const AssetRetentionRecord&) { return {}; }

}  // namespace zembrook
