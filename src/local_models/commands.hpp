#pragma once
// The local models' commands.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> local_models_commands();

}  // namespace zembrook
