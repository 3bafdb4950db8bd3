#pragma once
// Small checks of what the page passes to a few commands: the provider
// connector's id, the path of an advertising service call, a portable file
// name.

#include <cstddef>
#include <string>
#include <string_view>

#include "account/credential_store.hpp"
#include "base/result.hpp"

namespace zembrook::lifecycle {

// Exact and case-sensitive: "connector_unknown" otherwise.
Result<ConnectorKind> parse_connector_id(std::string_view id);

// "/v1/local-client/ads" or a path below it ("/" or "?" next), of ASCII
// letters, digits and % & + - . / : = ? _ only, and no ".." even once its
// per-cent escapes are decoded (so "%2e%2e" is no way out either). The text
// itself, or "ads_path_invalid: " and the text.
Result<std::string> check_ads_path(std::string_view path);

// Trimmed: 1 to 120 bytes, not "." or "..", not ending in ".", no
// " * / : < > ? \ | and no control character.
bool is_portable_file_name(std::string_view name);

}  // namespace zembrook::lifecycle
