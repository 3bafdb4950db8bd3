#pragma once
// The layout of the asset pack that the build writes and the program reads:
//
//   "ZBAP" u32 version(1) u32 count
//   count times:  u32 key_len  key  u32 hash_len  hash  u32 data_len  data
//
// all integers little-endian; `hash` is the script's CSP source text
// ("'sha256-...'"), for an .html document that of its first inline script,
// or empty; `data` is the file as one Brotli stream. Keys are
// written in ascending byte order.

#include <cstdint>
#include <string_view>

namespace zembrook::embedded {

inline constexpr std::string_view kAssetPackMagic = "ZBAP";
inline constexpr std::uint32_t kAssetPackVersion = 1;

}  // namespace zembrook::embedded
