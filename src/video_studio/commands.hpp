#pragma once
// The video studio's commands.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> video_studio_commands();

}  // namespace zembrook
