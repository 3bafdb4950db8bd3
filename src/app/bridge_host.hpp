#pragma once
// The application's side of the bridge: the embedded web interface's files,
// page calls run as calls of the main window, the event bus's listeners.

#include <memory>

#include "bridge/bridge_state.hpp"

namespace zembrook::shell {
class App;
}

namespace zembrook::app {

std::shared_ptr<bridge::BridgeHost> new_bridge_host(shell::App& app);

}  // namespace zembrook::app
