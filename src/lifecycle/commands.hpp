#pragma once
// Start-up and lifecycle's commands: bringing the program forward, the
// about facts, quitting, and the deep-link slots the page takes.

#include <span>

#include "ipc/command_registry.hpp"
#include "ipc/event_bus.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> lifecycle_commands();
std::span<const ipc::EventInfo> lifecycle_events();

}  // namespace zembrook
