#include "asset_turns/asset_turn_recovery.hpp"

namespace zembrook {

Status recover_local_asset_turns(const std::filesystem::path& support_folder) {
    (void)support_folder;
    return {};
}

}  // namespace zembrook
