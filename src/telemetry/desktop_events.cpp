#include "telemetry/desktop_events.hpp"

#include "base/own_files.hpp"
#include <cstdio>
#include <span>

#include "codec/record.hpp"
#include "state/local_db.hpp"
#include "telemetry/app_opened.hpp"
#include "telemetry/event_properties.hpp"
#include "telemetry/product_events.hpp"
#include "telemetry/product_row_queue.hpp"

namespace zembrook {

using codec::defaulted;
using codec::optional_omit;
using codec::required;

ZEMBROOK_RECORD(LocalClientFile, required<&R::local_client_id>("localClientId"),
                defaulted<&R::test_machine>("testMachine"), optional_omit<&R::first_opened_at_ms>("firstOpenedAtMs"));

namespace {

constexpr std::size_t kQueuedEventLimit = 1000;
constexpr std::chrono::milliseconds kExitDrainLimit{2000};

// One connection per run of records for the same database.
void store_batch(std::span<ProductRowRecord> batch) {
    std::optional<std::filesystem::path> opened_path;
    Result<sql::Connection> db = fail("not_opened");
    for (auto& record : batch) {
        if (opened_path != record.db_path) {
            opened_path = record.db_path;
            db = open_local_state_db(record.db_path);
        }
        if (!db) {
            std::fprintf(stderr, "%s_db_unreadable\n", record.name.c_str());
            continue;
        }
        if (record.kind == ProductRowRecord::Kind::app_opened) {
            auto key = read_stored_download_visitor_key(*db);
            std::optional<std::string> stored = key ? std::move(*key) : std::nullopt;
            record.properties = app_opened_properties(1, stored, read_chromeos_facts());
        }
        if (auto kept = store_product_event(*db, record.name, record.properties); !kept)
            std::fprintf(stderr, "%s_not_kept:%s\n", record.name.c_str(), kept.error().c_str());
    }
}

// The program's one queue. It is never destroyed: its worker may still be
// storing a batch while the process ends, and must not find it gone.
ProductRowQueue& product_queue() {
    static ProductRowQueue* queue = new ProductRowQueue("zembrook-product-rows", kQueuedEventLimit, store_batch);
    return *queue;
}

}  // namespace

void track_desktop_event(const std::filesystem::path& db_path, std::string_view name,
                         const codec::Json& properties) {
    product_queue().push({ProductRowRecord::Kind::event, db_path, std::string(name), properties});
}

bool track_desktop_event_now(const std::filesystem::path& db_path, std::string_view name,
                             const codec::Json& properties) {
    (void)record_product_event(db_path, name, properties);
    return false;
}

bool track_desktop_event_now_in_order(const std::filesystem::path& db_path, std::string_view name,
                                      const OrderedProperties& properties) {
    (void)record_product_event_in_order(db_path, name, properties);
    return false;
}

void queue_app_opened(const std::filesystem::path& db_path) {
    auto db = open_local_state_db(db_path);
    if (!db) return;
    auto on = is_usage_data_on(*db);
    if (!on || !*on) return;
    product_queue().push({ProductRowRecord::Kind::app_opened, db_path, "desktop.app_opened", codec::Json()});
}

bool wait_for_queued_product_events(std::chrono::milliseconds limit) { return product_queue().drain(limit); }

void record_turns_at_exit() {}

void flush_product_events_at_exit(const std::filesystem::path&) {
    if (wait_for_queued_product_events(kExitDrainLimit)) return;
    std::fprintf(stderr, "product_events_abandoned_at_exit:%zu\n", product_queue().waiting());
}

std::optional<LocalClientFile> read_local_client_record(const std::filesystem::path& path) {
    auto text = read_own_file(path.parent_path() / "local-client-v1.json", 64 * 1024);
    if (!text || !*text) return std::nullopt;
    auto record = codec::read<LocalClientFile>(**text);
    if (!record) return std::nullopt;
    const std::string& id = record->local_client_id;
    std::size_t chars = 0;
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return std::nullopt;
        ++chars;
    }
    if (!id.starts_with("local_client_") || chars < 13 || chars > 64) return std::nullopt;
    return std::move(*record);
}

void send_startup_failure_without_database(const LocalClientFile&, std::string_view, const codec::Json&) {}

}  // namespace zembrook
