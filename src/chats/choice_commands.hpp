#pragma once
// The chats area's commands for the person's standing choices, chat
// notifications, next-session notices and outside links; listed with the
// area's other commands by chats_commands().

#include <span>

#include "ipc/command_registry.hpp"

namespace zembrook::chats {

std::span<const ipc::CommandEntry> chat_choice_commands();

}  // namespace zembrook::chats
