#pragma once
// The Claude Code agent's commands.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> claude_code_commands();

}  // namespace zembrook
