#pragma once
// The program's commands: each area lists its own in its commands file
// (src/<area>/commands.cpp); an area joins the program by one line in
// command_families.cpp.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook::app {

// Every area's commands, in the order of command_families.cpp.
std::span<const std::span<const ipc::CommandEntry>> command_families();

}  // namespace zembrook::app
