#pragma once
// The runtime area's commands: repairing the pinned Godot.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> runtime_commands();

}  // namespace zembrook
