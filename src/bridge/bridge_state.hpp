#pragma once
// The editor bridge's shared state and its server thread, in the least form
// the start-up needs: the loopback listener is held and its connections are
// closed until the bridge protocol itself is built here.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace zembrook::bridge {

struct BridgeState {
    std::string token;                  // 64 lower-case hexadecimal digits; empty on stand-by
    std::optional<std::uint16_t> port;  // none on stand-by
};

std::shared_ptr<BridgeState> new_bridge_state(std::string token, std::optional<std::uint16_t> port);

// Serves the listener (a non-blocking socket, owned from here on) until the
// process ends. While accepting fails for want of descriptors or memory it
// waits between attempts (100 ms doubling to 1 s) and writes
// "bridge_accept_failed:<os error>" to stderr once per streak. It returns,
// after one such line, when the listener can never accept again (shut down,
// closed, not a listening socket), closing it unless it was already closed.
void run_bridge_server(int listener_fd, std::shared_ptr<BridgeState> state);

}  // namespace zembrook::bridge
