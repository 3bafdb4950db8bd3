#pragma once
// The web interface served over plain HTTP on the bridge's port: request
// targets to asset paths, and which answers are found.

#include <optional>
#include <string>
#include <string_view>

#include "bridge/bridge_state.hpp"

namespace zembrook::bridge {

// The asset path for a request target, or nothing when refused: "/" and
// extension-less paths give "index.html"; "." and ".." pieces, "%", NUL,
// backslashes and bytes that are not UTF-8 after decoding are refused.
std::optional<std::string> map_request_path(std::string_view target);

// The asset, or nothing; a page of the interface given for a path that does
// not end with ".html" is the lookup's fallback, so it counts as missing.
std::optional<BridgeAsset> find_bridge_asset(std::string_view asset_path, BridgeHost& host);

// "public, max-age=31536000, immutable" under "_expo/static/", else "no-store".
std::string_view cache_control_for(std::string_view asset_path);

}  // namespace zembrook::bridge
