#include "bridge/bridge_state.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zembrook::bridge {

std::shared_ptr<BridgeState> new_bridge_state(std::string token, std::optional<std::uint16_t> port) {
    return std::make_shared<BridgeState>(BridgeState{std::move(token), port});
}

void run_bridge_server(int listener_fd, std::shared_ptr<BridgeState>) {
    // Nothing speaks the bridge protocol yet: a peer is let in and closed, so
    // it sees a refusal rather than a hang.
    for (;;) {
        pollfd p{listener_fd, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) continue;
        int client = accept4(listener_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) ::close(client);
    }
}

}  // namespace zembrook::bridge
