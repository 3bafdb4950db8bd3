#pragma once
// The chats area's commands: settings and the small per-chat flags, each one job on a blocking thread against the local database.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> chats_commands();

}  // namespace zembrook
