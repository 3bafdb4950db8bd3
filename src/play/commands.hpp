#pragma once
// The play area's commands: the page's note that it came back from playing,
// stored for the quit guard that will read it; and its events for the page.

#include <span>

#include "codec/json.hpp"
#include "ipc/command_registry.hpp"
#include "ipc/event_bus.hpp"

namespace zembrook {

// Declared for the page, which listens for it; nothing emits it yet: the
// check of a game's first frames that sends it is still to come (its payload
// is free JSON until then).
inline constexpr ipc::EventEntry kPlayFrameBlankEvent = ipc::event<codec::Json>("desktop:play_frame_blank");

std::span<const ipc::CommandEntry> play_commands();
std::span<const ipc::EventInfo> play_events();

}  // namespace zembrook
