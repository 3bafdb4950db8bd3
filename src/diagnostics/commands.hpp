#pragma once
// The diagnostics area's commands: the clock check (which cannot find the
// clock wrong until the service's replies are recorded) and opening the data
// folder.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> diagnostics_commands();

}  // namespace zembrook
