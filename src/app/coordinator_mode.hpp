#pragma once
// Coordinator mode ("--bundled-coordinator"): agents that need the
// coordinator get it through the program, which proves the pinned runtime
// and replaces itself with node running the coordinator script.

#include <span>
#include <string>

#include "base/early_mode.hpp"

namespace zembrook {

EarlyModeResult run_coordinator_mode(std::span<const std::string> args);

}  // namespace zembrook
