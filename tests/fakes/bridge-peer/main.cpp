// The stand-in bridge peer as a program: the way the hosted Godot editor
// and games reach the bridge (README.md).

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bridge_peer.hpp"

using namespace zembrook;

int main() {
    const char* port_text = std::getenv("ZEMBROOK_BRIDGE_PORT");
    const char* token = std::getenv("ZEMBROOK_BRIDGE_TOKEN");
    if (!port_text || !token) {
        std::fprintf(stderr, "bridge-peer: ZEMBROOK_BRIDGE_PORT and ZEMBROOK_BRIDGE_TOKEN are required\n");
        return 2;
    }
    codec::Json script_value = codec::Json::Object{};
    if (const char* path = std::getenv("ZEMBROOK_BRIDGE_PEER_SCRIPT")) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        auto parsed = codec::Json::parse(text.str());
        if (!parsed) {
            std::fprintf(stderr, "bridge-peer: script: %s\n", parsed.error().c_str());
            return 2;
        }
        script_value = std::move(*parsed);
    }
    auto script = fakes::read_peer_script(script_value);
    if (!script) {
        std::fprintf(stderr, "bridge-peer: %s\n", script.error().c_str());
        return 2;
    }
    if (script->token.empty()) script->token = token;
    if (const char* record = std::getenv("ZEMBROOK_BRIDGE_PEER_RECORD")) script->record_path = record;
    auto peer = fakes::BridgePeer::connect(static_cast<std::uint16_t>(std::atoi(port_text)), std::move(*script));
    if (!peer) {
        std::fprintf(stderr, "bridge-peer: %s\n", peer.error().c_str());
        return 1;
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Runs until the bridge ends the session or the peer is asked to stop.
    for (;;) {
        if ((*peer)->wait_for_close(std::chrono::milliseconds(100))) break;
        timespec none{};
        if (sigtimedwait(&set, nullptr, &none) > 0) {
            (*peer)->close();
            (void)(*peer)->wait_for_close(std::chrono::seconds(2));
            break;
        }
    }
    return 0;
}
