#pragma once
// The projects area's commands: Godot's recent projects and project cards.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> projects_commands();

}  // namespace zembrook
