#pragma once
// The engines area's commands.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> engines_commands();

}  // namespace zembrook
