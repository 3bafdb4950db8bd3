#pragma once
// The account area's commands: the nudge of the sign-in status poll, which
// waits for the poll to come with the account's sign-in.

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook {

std::span<const ipc::CommandEntry> account_commands();

}  // namespace zembrook
