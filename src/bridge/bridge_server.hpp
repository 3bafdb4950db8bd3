#pragma once
// The bridge's server: one Asio run time on one thread runs the accept loop,
// every connection, every connection's writer and every page invocation as
// cooperative tasks. Connections carry one HTTP/1.1 request: a static file of
// the web interface, or the WebSocket upgrade of "/bridge" into a session of
// a page, the editor add-on or a game.

#include <memory>

#include "base/result.hpp"
#include "bridge/bridge_state.hpp"

namespace zembrook::bridge {

// Runs the accept loop over `listener_fd` (a listening socket, owned from
// here on) until it can never accept again: then one
// "bridge_accept_failed:" or "bridge_listen_failed:" line on standard error,
// the state stops claiming the port, the run time and its connections are
// dropped and this returns. While accepting fails for want of descriptors
// or memory it waits (100 ms doubling to 1 s), one line per streak.
void run_bridge_thread(int listener_fd, std::shared_ptr<BridgeState> state);

// The same on a new thread named "zembrook-bridge", never joined.
Status start_bridge_thread(int listener_fd, std::shared_ptr<BridgeState> state);

}  // namespace zembrook::bridge
