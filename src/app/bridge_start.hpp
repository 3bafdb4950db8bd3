#pragma once
// Starts the editor bridge on the port it had last time when it is free, so
// Godot keeps finding the program at the same address, with a fresh token;
// when that fails the program runs with a dormant bridge (port 0, no token,
// the dormant host and the start's error).

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "bridge/bridge_state.hpp"

namespace zembrook::app {

inline constexpr std::string_view kBridgePortKey = "bridge_port_v1";

struct BridgeStart {
    std::shared_ptr<bridge::BridgeState> state;
    bool reused_port = false;  // the stored port was bound again
};

// A stored port: a decimal unsigned 16-bit number, "+" allowed; 0 is none.
std::optional<std::uint16_t> parse_stored_port(std::string_view text);

Result<BridgeStart> start_bridge_server(const std::filesystem::path& database_path,
                                        std::shared_ptr<bridge::BridgeHost> host);

// A started bridge, or the dormant one with the start's error; either way
// published as the process's bridge.
BridgeStart start_bridge_or_dormant(const std::filesystem::path& database_path,
                                    std::shared_ptr<bridge::BridgeHost> host);

}  // namespace zembrook::app
