#pragma once
// The projects area's commands (Godot's recent projects, project cards,
// template catalogue and download cancelling) and its events.

#include <span>

#include "ipc/command_registry.hpp"
#include "ipc/event_bus.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> projects_commands();
std::span<const ipc::EventInfo> projects_events();

}  // namespace zembrook
