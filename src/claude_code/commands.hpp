#pragma once
// The Claude Code agent's commands and events.

#include <span>
#include <string>

#include "ipc/command_registry.hpp"
#include "ipc/event_bus.hpp"

namespace zembrook {

// The sign-in page's address, once per sign-in, when the agent handed it over.
inline constexpr ipc::EventEntry<std::string> kSignInPageEvent = ipc::event<std::string>("claude-code-sign-in-page");

std::span<const ipc::CommandEntry> claude_code_commands();
std::span<const ipc::EventInfo> claude_code_events();

}  // namespace zembrook
