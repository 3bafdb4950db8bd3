#pragma once
// The default places of the three movable storage folders. Computes paths
// only; nothing is created.

#include <filesystem>

#include "base/result.hpp"
#include "state/storage_locations.hpp"

namespace zembrook {

// Asset library: $HOME/Zembrook/Assets ("storage_home_unknown: …" without an
// absolute HOME). Video studio and Steam page work: the application's local
// data folder with "video-studio" or "steam-page" ("storage_local_data_unknown: …").
Result<std::filesystem::path> resolve_media_folder(StorageKind kind);

}  // namespace zembrook
