#pragma once
// The engines area's commands: engines found and chosen, game projects moved
// to the program's engine, dropped paths and zips, and the commands around
// the Unity import.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> engines_commands();

}  // namespace zembrook
