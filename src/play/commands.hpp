#pragma once
// The play area's commands: the page's note that it came back from playing,
// stored for the quit guard that will read it.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> play_commands();

}  // namespace zembrook
