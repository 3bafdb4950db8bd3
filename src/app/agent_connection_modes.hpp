#pragma once
// The modes around the connection outside agents use to reach the
// application: "mcp" (start the external-stage MCP server), and the clean-up
// steps "--remove-from-path" and "--remove-agent-connection".

#include <span>
#include <string>

#include "base/early_mode.hpp"

namespace zembrook {

EarlyModeResult run_agent_connection_modes(std::span<const std::string> args);

}  // namespace zembrook
