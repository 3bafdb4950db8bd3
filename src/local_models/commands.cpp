// The local models' commands: the security settings page another platform
// has (here the address only goes to the desktop's opener, which knows no
// handler for it).

#include "local_models/commands.hpp"

#include "ipc/command_work.hpp"
#include "process/desktop_open.hpp"

namespace zembrook {
namespace {

using namespace ipc;

Status local_models_open_windows_security() {
    return run_blocking<void>([] { return open_in_default_browser("windowsdefender://ransomwareprotection"); });
}

constexpr CommandEntry kCommands[] = {
    async_command<&local_models_open_windows_security>("local_models_open_windows_security"),
};

}  // namespace

std::span<const ipc::CommandEntry> local_models_commands() { return kCommands; }

}  // namespace zembrook
