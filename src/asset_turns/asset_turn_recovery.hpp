#pragma once
// Recovery of asset turns that were interrupted, under support/asset-turns-v1.

#include <filesystem>

#include "base/result.hpp"

namespace zembrook {

// Removes what an interrupted asset turn left that may go. Asset turns are
// not written by this build, so nothing there is known to be removable yet:
// the folder is left as it is.
Status recover_local_asset_turns(const std::filesystem::path& support_folder);

}  // namespace zembrook
