#pragma once
// The commands a page on the bridge may call. The bridge token reaches every
// tool script, add-on and game the editor starts, so a page gets only what
// the dock's chat and the editor's publishing screen call; everything that
// deletes, signs in or out, changes keys, opens the outside stage, installs
// the agent kit, follows deep links, updates, quits or moves storage needs
// the Zembrook window.

#include <span>
#include <string>
#include <string_view>

namespace zembrook::bridge {

inline constexpr std::string_view kCommandNotAllowed =
    "bridge_command_not_allowed: Open the Zembrook window to do this.";

bool page_may_call(std::string_view command);
std::span<const std::string_view> page_grants();

}  // namespace zembrook::bridge
