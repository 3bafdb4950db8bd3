#pragma once
// The product rows of the local database: whether usage data is on, the
// outbox `product_row_outbox` with its limits, and recording one product
// event into it. Nothing here sends a row: the outbox is where the sender
// will find them, and until it exists the limits below are what keeps the
// table small.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "state/sqlite.hpp"

namespace zembrook {

// The outbox holds at most this many rows after every insert.
inline constexpr std::int64_t kProductRowCap = 2000;
// A row older than this (7 days) is never sent, so the insert drops it.
inline constexpr std::int64_t kProductRowMaxAgeMs = 604800000;

// Usage data is on unless the setting "usage_data_off" has a row.
Result<bool> is_usage_data_on(sql::Connection& db);

// On removes the "usage_data_off" row; off stores it, then empties the
// outbox, so a failure of the second step leaves usage data off.
Status write_usage_data_on(sql::Connection& db, bool on);

// Stores one row when usage data is on (false, nothing written, when off),
// then applies the limits: rows created `kProductRowMaxAgeMs` or more before
// `created_at_ms` go, and rows over `kProductRowCap` go, ordinary events
// oldest first and failure events ("…_failed") only when no ordinary row is
// left. The statements are not one transaction: when the insert succeeded
// and the trimming failed, the error is returned and the row stays.
Result<bool> keep_product_row(sql::Connection& db, std::string_view name, std::string_view body,
                              std::int64_t created_at_ms, std::uint32_t attempts, std::int64_t next_attempt_at_ms);

// The row's body: the fixed facts of this program and the event.
codec::Json product_row_body(std::string_view name, const codec::Json& properties);

// Event properties as the text of a JSON object whose members keep the order
// they were written in (a `codec::Json` object keeps byte order). The writer
// vouches that the text is one JSON object.
struct OrderedProperties {
    std::string json;
};

// The same body with the properties' text as its metadata, their order kept.
std::string product_row_body_text(std::string_view name, const OrderedProperties& properties);

// Stores the event as a product row through `keep_product_row` (attempts 0,
// due at once) on the caller's connection; answers whether it was stored.
Result<bool> store_product_event(sql::Connection& db, std::string_view name, const codec::Json& properties);
Result<bool> store_product_event_in_order(sql::Connection& db, std::string_view name,
                                          const OrderedProperties& properties);

// The same on a connection of its own, on the calling thread. Never fails
// the caller: a database failure answers false.
bool record_product_event(const std::filesystem::path& db_path, std::string_view name,
                          const codec::Json& properties);
bool record_product_event_in_order(const std::filesystem::path& db_path, std::string_view name,
                                   const OrderedProperties& properties);

}  // namespace zembrook
