#pragma once
// The one command table of the chats test program. The table is installed
// once per process, by whichever file's initialiser runs first, and the
// cases of several files share a process: every file installs this same
// table, so it is the same whatever the order.

#include "support/test_host.hpp"
#include "chats/commands.hpp"
#include "ipc/commands.hpp"
#include "telemetry/commands.hpp"

namespace zembrook::ipc::testing {

inline bool install_chats_test_commands() {
    return install_commands({ipc_commands(), chats_commands(), telemetry_commands()});
}

}  // namespace zembrook::ipc::testing
