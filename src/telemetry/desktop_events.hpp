#pragma once
// The program's own product events as start-up, exit and the areas record
// them. Events become rows of the outbox in the local database
// (product_events.hpp); nothing here sends a row to the service, and nothing
// here reports a failure to its caller.
//
// Queued events go to one worker thread, "zembrook-product-rows", started by
// the first event: at most 1000 records wait, a record that finds the queue
// full is dropped with a line on standard error, and the worker stores each
// batch it takes with one connection of its own per database. At exit the
// queue is drained: `flush_product_events_at_exit` waits up to 2 seconds for
// what was queued before it, and what is still waiting then is abandoned
// with the process.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "telemetry/product_events.hpp"

namespace zembrook {

// Queues one event for the worker and returns: no disk work on the caller's
// thread.
void track_desktop_event(const std::filesystem::path& db_path, std::string_view name,
                         const codec::Json& properties);

// Stores the event in the outbox at once, on the caller's thread, and
// answers whether it was delivered to the service: always false until the
// sender exists, since the event then waits in the outbox.
bool track_desktop_event_now(const std::filesystem::path& db_path, std::string_view name,
                             const codec::Json& properties);
// The same, the properties' member order kept as written.
bool track_desktop_event_now_in_order(const std::filesystem::path& db_path, std::string_view name,
                                      const OrderedProperties& properties);

// The start's "desktop.app_opened": opens the database on the caller's thread
// and, only when usage data is on, queues the record from which the worker
// makes the event (`app_opened_properties` with launch attempt 1, the stored
// download visitor key and the ChromeOS facts). Nothing is queued when the
// database cannot be opened or read.
void queue_app_opened(const std::filesystem::path& db_path);

// Waits up to `limit` until every event queued before the call is stored
// (or dropped by a failure); true when so.
bool wait_for_queued_product_events(std::chrono::milliseconds limit);

// At the final exit: records nothing, since no director turn can run in
// this build.
void record_turns_at_exit();

// At the final exit: drains the queue (see above); when events are still
// waiting after 2 seconds writes "product_events_abandoned_at_exit:<n>" and
// returns. The outbox itself stays for the sender of a later run.
void flush_product_events_at_exit(const std::filesystem::path& db_path);

// "local-client-v1.json": this installation's identity towards the service.
struct LocalClientFile {
    std::string local_client_id;
    bool test_machine = false;
    std::optional<std::uint64_t> first_opened_at_ms;
};

// Reads "local-client-v1.json" from the folder of `path`; none unless its id
// begins "local_client_", is 13 to 64 characters of ASCII letters, digits,
// "-" and "_".
std::optional<LocalClientFile> read_local_client_record(const std::filesystem::path& path);

// A start-up failure when the database cannot carry the event: sends
// nothing, since the service's client comes with the account area; the
// failure is on standard error only.
void send_startup_failure_without_database(const LocalClientFile& client, std::string_view name,
                                           const codec::Json& properties);

}  // namespace zembrook
