#pragma once
// The one-time notice that the editor runs with the fallback renderer on
// ChromeOS. Its marker, "chromeos-renderer-notice-v1" in the data folder,
// holds the time it was shown (RFC 3339, UTC, "+00:00") and means: not again.

#include <filesystem>

namespace zembrook::lifecycle {

inline constexpr const char* kRendererNoticeMarker = "chromeos-renderer-notice-v1";

// Whether the notice is due: only when the fallback was decided and the
// marker cannot be examined. With `take`, a due notice writes the marker
// (a failed write is only reported on standard error, the answer stays).
bool chromeos_renderer_notice(bool fallback_decided, const std::filesystem::path& data_folder, bool take);

}  // namespace zembrook::lifecycle
