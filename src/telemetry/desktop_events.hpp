#pragma once
// The program's own product events as start-up and exit record them. Events
// go into the outbox of the local database, from which the telemetry sends
// them; nothing here reports a failure to its caller.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "codec/json.hpp"

namespace zembrook {

// Queues one event and returns.
void track_desktop_event(const std::filesystem::path& db_path, std::string_view name,
                         const codec::Json& properties);

// The same for an event that must not wait for a later flush (start-up
// timing and failure); answers whether it was taken.
bool track_desktop_event_now(const std::filesystem::path& db_path, std::string_view name,
                             const codec::Json& properties);

// At the final exit: the product events of director turns still running.
void record_turns_at_exit();

// Sends what the outbox still holds before the process ends.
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

// A start-up failure when the database cannot carry the event.
void send_startup_failure_without_database(const LocalClientFile& client, std::string_view name,
                                           const codec::Json& properties);

struct VerifiedInstalledTree;  // runtime/installed_tree.hpp

// Verifies the installed resources and records "desktop.install_tree_refused"
// when they are refused; the refusal is returned unchanged, a pass with what
// it proved.
Result<VerifiedInstalledTree> verify_installed_tree(const std::filesystem::path& resources_folder,
                                                    const std::filesystem::path& db_path);

}  // namespace zembrook
