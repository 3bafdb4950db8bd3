#include "assets/asset_recovery.hpp"

namespace zembrook {

// Asset turns and the asset library's retention records are written only by
// the asset subsystems, which this build does not have: nothing is pending.
Status recover_local_asset_turns(const std::filesystem::path&) { return {}; }

Result<std::vector<AssetRetentionRecord>> list_pending_asset_retention(sql::Connection&) {
    return std::vector<AssetRetentionRecord>{};
}

Status retry_asset_retention(const AssetRetentionRecord&) { return {}; }

}  // namespace zembrook
