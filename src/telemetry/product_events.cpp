#include "telemetry/product_events.hpp"

#include <chrono>

#include "base/app_version.hpp"
#include "state/local_db.hpp"

namespace zembrook {

Result<bool> is_usage_data_on(sql::Connection& db) {
    auto off = TRY(sql::query_int(db, "SELECT EXISTS(SELECT 1 FROM settings WHERE key=?1)", "usage_data_off"));
    return !(off && *off != 0);
}

Status write_usage_data_on(sql::Connection& db, bool on) {
    if (on) {
        TRY(sql::execute(db, "DELETE FROM settings WHERE key=?1", "usage_data_off"));
        return {};
    }
    TRY(sql::execute(db,
                     "INSERT INTO settings(key,value) VALUES(?1,'off') ON CONFLICT(key) DO UPDATE SET value='off'",
                     "usage_data_off"));
    TRY(sql::execute(db, "DELETE FROM product_row_outbox"));
    return {};
}

Result<bool> keep_product_row(sql::Connection& db, std::string_view name, std::string_view body,
                              std::int64_t created_at_ms, std::uint32_t attempts, std::int64_t next_attempt_at_ms) {
    if (!TRY(is_usage_data_on(db))) return false;
    TRY(sql::execute(db,
                     "INSERT INTO product_row_outbox (created_at_ms, event_name, body, attempts, next_attempt_at_ms) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)",
                     created_at_ms, name, body, static_cast<std::int64_t>(attempts), next_attempt_at_ms));
    TRY(sql::execute(db, "DELETE FROM product_row_outbox WHERE created_at_ms <= ?1",
                     created_at_ms - kProductRowMaxAgeMs));
    // Failure events sort last, so the cap takes ordinary rows first.
    TRY(sql::execute(db,
                     R"(DELETE FROM product_row_outbox WHERE id IN (
                          SELECT id FROM product_row_outbox
                           ORDER BY (event_name LIKE '%\_failed' ESCAPE '\') ASC, id ASC
                           LIMIT max(0, (SELECT COUNT(*) FROM product_row_outbox) - ?1)))",
                     kProductRowCap));
    return true;
}

codec::Json product_row_body(std::string_view name, const codec::Json& properties) {
    codec::Json body;
    body["telemetryVersion"] = "zembrook.current-product-telemetry.v1";
    body["surface"] = "desktop";
    body["source"] = "zembrook-desktop";
    body["eventName"] = name;
    body["runtimeOs"] = "linux";
    body["appVersion"] = kAppVersion;
    body["metadata"] = properties;
    return body;
}

std::string product_row_body_text(std::string_view name, const OrderedProperties& properties) {
    // The fixed members in their byte order, the metadata's slot filled with
    // the text as it was written. Every other value is an escaped string, so
    // the slot's unescaped text is found only at the metadata key.
    std::string body = product_row_body(name, codec::Json()).dump();
    constexpr std::string_view kSlot = "\"metadata\":null";
    auto at = body.find(kSlot);
    body.replace(at + kSlot.size() - 4, 4, properties.json);
    return body;
}

namespace {

Result<bool> store_body(sql::Connection& db, std::string_view name, std::string_view body) {
    auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    return keep_product_row(db, name, body, static_cast<std::int64_t>(now_ms), 0, static_cast<std::int64_t>(now_ms));
}

template <class Store>
bool record_with_own_connection(const std::filesystem::path& db_path, Store store) {
    auto db = open_local_state_db(db_path);
    if (!db) return false;
    auto stored = store(*db);
    return stored && *stored;
}

}  // namespace

Result<bool> store_product_event(sql::Connection& db, std::string_view name, const codec::Json& properties) {
    return store_body(db, name, product_row_body(name, properties).dump());
}

Result<bool> store_product_event_in_order(sql::Connection& db, std::string_view name,
                                          const OrderedProperties& properties) {
    return store_body(db, name, product_row_body_text(name, properties));
}

bool record_product_event(const std::filesystem::path& db_path, std::string_view name,
                          const codec::Json& properties) {
    return record_with_own_connection(db_path,
                                      [&](sql::Connection& db) { return store_product_event(db, name, properties); });
}

bool record_product_event_in_order(const std::filesystem::path& db_path, std::string_view name,
                                   const OrderedProperties& properties) {
    return record_with_own_connection(
        db_path, [&](sql::Connection& db) { return store_product_event_in_order(db, name, properties); });
}

}  // namespace zembrook
