#include "lifecycle/account_changes.hpp"

#include <cstdio>

#include "telemetry/desktop_events.hpp"
#include "telemetry/unsigned_events.hpp"

namespace zembrook::lifecycle {

Status report_unsigned_desktop_event(const std::filesystem::path& db_path, std::string_view name,
                                     codec::Json metadata) {
    if (!is_unsigned_desktop_event(name)) return fail("event_not_unsigned");
    if (name == "desktop.first_conversation_shown") mark_first_conversation_shown();
    codec::Json properties = normalize_unsigned_event_properties(name, std::move(metadata));
    if (!track_desktop_event_now(db_path, name, properties)) return fail("event_not_sent");
    return {};
}

void revoke_external_stage_on_sign_out(director::ExternalStageState& stage,
                                       const std::optional<AccountStatus>& session_check) {
    if (!session_check) return;
    bool running = director::external_stage_running(stage);
    if (!running || session_check->authenticated) return;
    if (auto stopped = director::stop_stage_capability_host(stage); !stopped)
        std::fprintf(stderr, "external_stage_access_revoke_failed:%s\n", stopped.error().c_str());
}

}  // namespace zembrook::lifecycle
