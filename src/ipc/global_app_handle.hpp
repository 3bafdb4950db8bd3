#pragma once
// The one process-wide application handle, for code that runs far from any
// command (agent tools, emitters inside long jobs) and so has no handle of
// its own. Start-up installs it first thing; it is never cleared.

#include "ipc/app_handle.hpp"

namespace zembrook::ipc {

// Keeps the handle (which must live as long as the process) unless one is
// already installed: a second install leaves the first in place and answers
// false.
bool install_global_app_handle(AppHandle& app);

// The installed handle; null before start-up installed it, which a reader
// treats as no application (nothing to emit to, no state to reach). Safe from
// any thread, without a lock.
AppHandle* global_app_handle();

}  // namespace zembrook::ipc
