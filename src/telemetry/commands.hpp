#pragma once
// The telemetry area's commands: the page's screen event report.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> telemetry_commands();

}  // namespace zembrook
