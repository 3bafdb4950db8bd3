#pragma once
// Turn undo's commands: so far the main scene change.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> turn_undo_commands();

}  // namespace zembrook
