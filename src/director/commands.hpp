#pragma once
// The director area's commands. So far one of the turn views: the two
// versions of one file that a turn changed.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> director_commands();

}  // namespace zembrook
