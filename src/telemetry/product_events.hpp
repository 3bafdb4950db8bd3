#pragma once
// The least of product telemetry that the command surface needs: whether
// usage data is on, and recording one product event into the outbox of the
// local database, from which the telemetry sends it.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "state/sqlite.hpp"

namespace zembrook {

// Usage data is on unless the setting "usage_data_off" has a row.
Result<bool> is_usage_data_on(sql::Connection& db);

// On removes the "usage_data_off" row; off stores it, then empties the
// outbox, so a failure of the second step leaves usage data off.
Status write_usage_data_on(sql::Connection& db, bool on);

// Stores the event as a product row in `product_row_outbox` when usage data
// is on; answers whether it was stored. Never fails the caller.
bool record_product_event(const std::filesystem::path& db_path, std::string_view name,
                          const codec::Json& properties);

}  // namespace zembrook
