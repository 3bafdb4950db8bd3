#pragma once
// The last known usage of the person's own AI plans, one settings row per
// provider ("own_ai_usage_chatgpt", "own_ai_usage_claude"), and the merge of
// a new limits report with the stored record.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "director/coordinator_pieces.hpp"
#include "state/sqlite.hpp"

namespace zembrook::director {

// Errors: "own_ai_usage_ai_invalid", "local_database_failed:…". A stored
// value that is not a JSON object loads as none.
Result<std::optional<codec::Json>> load_own_ai_usage(sql::Connection& db, std::string_view ai);
Status save_own_ai_usage(sql::Connection& db, std::string_view ai, const codec::Json& record);

// {"reportedAtMs","status","windows"}: the reported windows first, then for
// "chatgpt" and "claude" the stored windows not repeated, not yet reset
// (resetsAt > now_s) and, for "claude", scoped.
codec::Json merge_own_ai_usage(std::string_view ai, const std::optional<std::string>& status,
                               const std::vector<CoordinatorOwnAiUsageWindow>& windows,
                               const std::optional<codec::Json>& previous, std::uint64_t now_ms);

codec::Json usage_window_json(const CoordinatorOwnAiUsageWindow& window);

}  // namespace zembrook::director
