#pragma once
// The command families: each file src/lib/<family>_commands.cpp lists the
// commands of one feature family. A family joins the program by one line in
// command_families.cpp.

#include <span>

#include "lib/command_registry.hpp"

namespace zembrook::lib {

// Every family, in the order of command_families.cpp.
std::span<const std::span<const CommandEntry>> command_families();

std::span<const CommandEntry> surface_commands();
std::span<const CommandEntry> settings_commands();
std::span<const CommandEntry> storage_commands();
std::span<const CommandEntry> projects_commands();

}  // namespace zembrook::lib
