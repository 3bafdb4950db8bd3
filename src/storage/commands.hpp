#pragma once
// The storage page's commands: where the program keeps data, opening a place, moving one of the three movable folders, following a move, and freeing caches.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> storage_commands();

}  // namespace zembrook
