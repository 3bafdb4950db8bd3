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

// Serves the listener (a non-blocking socket) until the process ends.
void run_bridge_server(int listener_fd, std::shared_ptr<BridgeState> state);

}  // namespace zembrook::bridge
