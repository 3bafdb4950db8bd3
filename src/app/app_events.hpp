#pragma once
// The events the composition root emits itself: the end of an outside
// agent's burst of work on a game; and two the page listens for that nothing
// emits yet. Declared in the header, so that zembrook_page_types lists them
// without linking zembrook_app (see command_families.hpp).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "codec/json.hpp"
#include "codec/record.hpp"
#include "ipc/event_bus.hpp"

namespace zembrook::app {

// {"chat", "folderPath" (null when not UTF-8), "changedFiles"}
struct AgentBurstPayload {
    std::string chat;
    std::optional<std::string> folder_path;
    std::uint64_t changed_files = 0;
};
ZEMBROOK_RECORD(AgentBurstPayload, codec::required<&R::chat>("chat"),
                codec::optional_null<&R::folder_path>("folderPath"),
                codec::required<&R::changed_files>("changedFiles"));

// Every burst's end, and the end of a burst that changed files.
inline constexpr ipc::EventEntry kAgentBurstEndedEvent = ipc::event<AgentBurstPayload>("desktop_agent_burst_ended");
inline constexpr ipc::EventEntry kAgentWorkLandedEvent = ipc::event<AgentBurstPayload>("desktop_agent_work_landed");

// Not emitted yet: the hand-off of an update to the browser is still to come.
inline constexpr ipc::EventEntry kUpdateHandedOffEvent = ipc::event<void>("desktop:update_handed_off");

inline std::span<const ipc::EventInfo> app_events() {
    static constexpr ipc::EventInfo kEvents[] = {kAgentBurstEndedEvent, kAgentWorkLandedEvent, kUpdateHandedOffEvent};
    return kEvents;
}

}  // namespace zembrook::app
