#pragma once
// The environment node gets when it runs our coordinator. Node reads
// variables that load code before the coordinator's first line
// (NODE_OPTIONS="--require ...", NODE_PATH, ...): another program that can
// set the person's environment would otherwise run inside every coordinator.

#include <string_view>

namespace zembrook {

// The variables node reads to load code or code-like data.
inline constexpr std::string_view kNodeCodeVariables[] = {
    "NODE_OPTIONS",       // --require, --import, --loader, --inspect ...
    "NODE_PATH",          // folders searched for modules
    "NODE_REPL_EXTERNAL_MODULE",
    "NODE_ICU_DATA",      // data loaded into the engine
    "NODE_COMPILE_CACHE", // compiled code read back; ours is set afresh
};

// Removes them from this process's environment. Only for a process that
// runs nothing else any more (the early modes that hand over to node): the
// environment is changed in place, which is unsafe beside other threads.
void clear_node_code_variables();

}  // namespace zembrook
