#pragma once
// The editor area's commands: the page's note whether the app's own window
// shows the chat, stored for the chat move that will read it.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> editor_commands();

}  // namespace zembrook
