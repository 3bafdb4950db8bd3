#pragma once
// The director area's commands: minting a turn's operation id, and so far one
// of the turn views (the two versions of one file that a turn changed); and
// its events for the page.

#include <span>
#include <string>

#include "codec/json.hpp"
#include "ipc/command_registry.hpp"
#include "ipc/event_bus.hpp"

namespace zembrook {

// A running turn of the chat (its id is the payload) produced output.
inline constexpr ipc::EventEntry kTurnStreamedEvent = ipc::event<std::string>("desktop:turn_streamed");
// Declared for the page, which listens for it; nothing emits it yet: turns
// that end while the window is away are still to come (its payload is free
// JSON until then).
inline constexpr ipc::EventEntry kBackgroundTurnReturnedEvent =
    ipc::event<codec::Json>("desktop:background_turn_returned");

std::span<const ipc::CommandEntry> director_commands();
std::span<const ipc::EventInfo> director_events();

}  // namespace zembrook
