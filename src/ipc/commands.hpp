#pragma once
// The commands the command surface answers itself: the browser-tab host check, the refusals of features only the browser-tab surface offers, and the reopen-after-update slot.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> ipc_commands();

}  // namespace zembrook
