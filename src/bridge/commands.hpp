#pragma once
// The bridge area's commands: `bridge_status` (the port and who is
// connected) and `editor_open_scene` (the scene the chat's editor edits).

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> bridge_commands();

}  // namespace zembrook
