// The account area's commands: the nudge of the sign-in status poll (which
// waits for the poll to come with the account's sign-in).

#include "account/commands.hpp"

#include "account/sign_in_poll_nudge.hpp"

namespace zembrook {
namespace {

using namespace ipc;

void nudge_sign_in_poll() { nudge_sign_in_poll_now(); }

constexpr CommandEntry kCommands[] = {
    sync_command<&nudge_sign_in_poll>("nudge_sign_in_poll"),
};

}  // namespace

std::span<const ipc::CommandEntry> account_commands() { return kCommands; }

}  // namespace zembrook
