#pragma once
// The attachments area's commands: picking, dropping and pasting files onto
// a chat message, and the stored pictures and sounds of the transcript.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> attachments_commands();

}  // namespace zembrook
