#include "telemetry/desktop_events.hpp"

#include "base/own_files.hpp"
#include "codec/record.hpp"
#include "runtime/installed_tree.hpp"
#include "telemetry/event_properties.hpp"
#include "telemetry/product_events.hpp"

namespace zembrook {

using codec::defaulted;
using codec::optional_omit;
using codec::required;

ZEMBROOK_RECORD(LocalClientFile, required<&R::local_client_id>("localClientId"),
                defaulted<&R::test_machine>("testMachine"), optional_omit<&R::first_opened_at_ms>("firstOpenedAtMs"));

void track_desktop_event(const std::filesystem::path& db_path, std::string_view name,
                         const codec::Json& properties) {
    (void)record_product_event(db_path, name, properties);
}

// The outbox is the one way out: the telemetry's sender takes the event from
// there at once or at its next round.
bool track_desktop_event_now(const std::filesystem::path& db_path, std::string_view name,
                             const codec::Json& properties) {
    return record_product_event(db_path, name, properties);
}

void record_turns_at_exit() {
    // Turns run only once the turn engine exists: none can be running.
}

void flush_product_events_at_exit(const std::filesystem::path&) {
    // The outbox is sent by the telemetry's own sender, which this build
    // does not have yet: what is queued stays for a later run.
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

void send_startup_failure_without_database(const LocalClientFile&, std::string_view, const codec::Json&) {
    // Sending needs the service client of the telemetry, which comes with
    // the account subsystem; until then the failure is on standard error only.
}

Result<VerifiedInstalledTree> verify_installed_tree(const std::filesystem::path& resources_folder,
                                                    const std::filesystem::path& db_path) {
    auto verified = verify_installed_resources(resources_folder);
    if (!verified)
        track_desktop_event_now(db_path, "desktop.install_tree_refused",
                                installed_resource_failure_properties(verified.error()));
    return verified;
}

}  // namespace zembrook
