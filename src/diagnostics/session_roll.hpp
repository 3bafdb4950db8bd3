#pragma once
// What the previous session's records say at the next start, and the
// record of this session's end.

#include <filesystem>
#include <optional>

#include "codec/json.hpp"

namespace zembrook {

// Reads the previous session's files in the data folder ("session-running-v1.json",
// "last-panic-v1.json", "last-crash-v1.json", "last-ui-stall-v1.json",
// "session-ended-by-setup-v1.json") and clears the ones read, so each is told
// once. Answers the properties of "desktop.app_session_failed" when that
// session ended badly: it crashed, stalled, or never removed its running
// record; nothing for a clean end or a first start.
std::optional<codec::Json> roll_session_records(const std::filesystem::path& data_folder);

// At the final exit: the product event "desktop.app_closed".
void record_app_closed(const std::filesystem::path& db_path);

}  // namespace zembrook
