#pragma once
// The playtests area's commands: waking the playtest notice worker.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> playtests_commands();

}  // namespace zembrook
