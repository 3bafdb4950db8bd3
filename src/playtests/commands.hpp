#pragma once
// The playtests area's commands: waking the playtest notice worker, a
// no-op until that worker exists.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> playtests_commands();

}  // namespace zembrook
