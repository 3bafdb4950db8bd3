#pragma once
// The chats area's commands and events: the chats, their messages and
// snapshot, settings and the small per-chat flags.

#include <span>

#include "ipc/command_registry.hpp"
#include "ipc/event_bus.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> chats_commands();
std::span<const ipc::EventInfo> chats_events();

}  // namespace zembrook
