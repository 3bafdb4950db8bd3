// The Claude Code agent's commands: opening the sign-in page the agent
// handed over (a blocking job: the opener runs to its end).

#include "claude_code/commands.hpp"

#include "claude_code/sign_in_relay.hpp"
#include "ipc/command_work.hpp"
#include "process/desktop_open.hpp"

namespace zembrook {
namespace {

using namespace ipc;

Status claude_code_open_sign_in_page() {
    return run_blocking<void>([]() -> Status {
        auto address = claude_code::sign_in_page_address();
        if (!address) return fail("claude_code_sign_in_page_missing");
        return open_in_default_browser(*address);
    });
}

constexpr CommandEntry kCommands[] = {
    async_command<&claude_code_open_sign_in_page>("claude_code_open_sign_in_page"),
};

}  // namespace

std::span<const ipc::CommandEntry> claude_code_commands() { return kCommands; }

}  // namespace zembrook
