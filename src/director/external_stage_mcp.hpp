#pragma once
// The external-stage MCP server mode: an outside agent starts the program
// as its MCP server, and the program replaces itself with the coordinator in
// that role, speaking MCP on the inherited standard input and output.

#include <string>

namespace zembrook {

// Never returns on success (the process image is replaced). Returns the
// error text of the step that failed.
std::string run_external_stage_mcp();

}  // namespace zembrook
