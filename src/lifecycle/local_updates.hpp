#pragma once
// Whether a newer version exists, from the release notice the cloud service
// publishes, and the update requirement. This platform does not install
// updates itself: updating opens the download page; the installer commands
// of other platforms answer that they are not available here.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "codec/record.hpp"
#include "ipc/app_state.hpp"

namespace zembrook::lifecycle {

using VersionTriple = std::array<std::uint64_t, 3>;

// Three numbers joined by "."; each "0" or digits without a leading zero,
// fitting in 64 bits. Nothing for any other text.
std::optional<VersionTriple> parse_version_triple(std::string_view text);

enum class UpdateCheckSource { launch, foreground, while_open, menu, card, required };
ZEMBROOK_ENUM(UpdateCheckSource, {UpdateCheckSource::launch, "launch"}, {UpdateCheckSource::foreground, "foreground"},
              {UpdateCheckSource::while_open, "while_open"}, {UpdateCheckSource::menu, "menu"},
              {UpdateCheckSource::card, "card"}, {UpdateCheckSource::required, "required"});

enum class UpdateTrigger { button, required, dock };
ZEMBROOK_ENUM(UpdateTrigger, {UpdateTrigger::button, "button"}, {UpdateTrigger::required, "required"},
              {UpdateTrigger::dock, "dock"});

struct LocalUpdateStatus {
    std::string schema_version = "zembrook.local-update-status.v2";
    std::string authority = "local_nonproduction_debug_macos_only";
    std::string phase = "idle";
    std::string current_version;
    std::optional<std::string> target_version;
    std::optional<std::string> operation_id;
    bool package_verified = false;
    bool inventory_verified = false;
    bool install_authorized = false;
    bool restart_required = false;
    std::uint64_t retained_attempt_count = 0;
    std::uint64_t prepared_attempt_count = 0;
    std::optional<std::string> preparing_stage;
    std::optional<std::uint8_t> preparing_percent;
    std::optional<std::uint64_t> download_attempts;
    std::optional<std::uint64_t> download_bytes;
    std::optional<std::string> error_code;
    std::optional<std::string> held_by;
};
ZEMBROOK_RECORD(LocalUpdateStatus, codec::required<&R::schema_version>("schemaVersion"),
                codec::required<&R::authority>("authority"), codec::required<&R::phase>("phase"),
                codec::required<&R::current_version>("currentVersion"),
                codec::optional_null<&R::target_version>("targetVersion"),
                codec::optional_null<&R::operation_id>("operationId"),
                codec::required<&R::package_verified>("packageVerified"),
                codec::required<&R::inventory_verified>("inventoryVerified"),
                codec::required<&R::install_authorized>("installAuthorized"),
                codec::required<&R::restart_required>("restartRequired"),
                codec::required<&R::retained_attempt_count>("retainedAttemptCount"),
                codec::required<&R::prepared_attempt_count>("preparedAttemptCount"),
                codec::optional_null<&R::preparing_stage>("preparingStage"),
                codec::optional_null<&R::preparing_percent>("preparingPercent"),
                codec::optional_null<&R::download_attempts>("downloadAttempts"),
                codec::optional_null<&R::download_bytes>("downloadBytes"),
                codec::optional_null<&R::error_code>("errorCode"), codec::optional_null<&R::held_by>("heldBy"));
ZEMBROOK_RECORD_IN_SOURCE(LocalUpdateStatus);

struct RequiredUpdateFetch {
    std::string state = "unavailable";
    std::optional<std::uint64_t> total_bytes;
    std::optional<std::uint64_t> fetched_bytes;
    std::optional<std::string> reason;
};
ZEMBROOK_RECORD(RequiredUpdateFetch, codec::required<&R::state>("state"),
                codec::optional_null<&R::total_bytes>("totalBytes"),
                codec::optional_null<&R::fetched_bytes>("fetchedBytes"), codec::optional_null<&R::reason>("reason"));
ZEMBROOK_RECORD_IN_SOURCE(RequiredUpdateFetch);

struct UpdateRequirement {
    std::string running_version;
    std::string minimum_supported;
    bool required = false;
    bool overridden = true;
};
ZEMBROOK_RECORD(UpdateRequirement, codec::required<&R::running_version>("runningVersion"),
                codec::required<&R::minimum_supported>("minimumSupported"),
                codec::required<&R::required>("required"), codec::required<&R::overridden>("overridden"));
ZEMBROOK_RECORD_IN_SOURCE(UpdateRequirement);

// From the cached notice (refresh false) or a fresh one.
LocalUpdateStatus build_local_update_status(bool refresh);

// The notice's download page (or the built-in one) in the browser.
Status open_download_page();

// The minimum supported version comes only from the test override
// ZEMBROOK_TEST_MINIMUM_SUPPORTED_VERSION here.
Result<UpdateRequirement> check_update_requirement(AppState& state);

}  // namespace zembrook::lifecycle
