#include "bridge/commands.hpp"

#include "bridge/bridge_state.hpp"
#include "bridge/editor_calls.hpp"
#include "ipc/app_state.hpp"
#include "ipc/command_work.hpp"

namespace zembrook {
namespace {

using namespace ipc;

struct BridgeStatus {
    bool editor_connected = false;
    std::uint64_t page_connections = 0;
    std::uint16_t port = 0;
};
ZEMBROOK_RECORD(BridgeStatus, required<&R::editor_connected>("editorConnected"),
                required<&R::page_connections>("pageConnections"), required<&R::port>("port"));

// Two separate looks under the lock, not one snapshot.
BridgeStatus bridge_status(bridge::BridgeState& bridge) {
    return BridgeStatus{bridge.editor_connected(), bridge.page_count(), bridge.port()};
}

Result<std::optional<std::string>> editor_open_scene(bridge::BridgeState& bridge, std::string chat_id) {
    auto shared = bridge.shared_from_this();
    // The bridge of a failed start is dormant: no editor can be asked.
    bridge::Bridge asked = bridge.token().empty() ? nullptr : shared;
    return run_blocking<std::optional<std::string>>(
        [asked, chat_id]() -> Result<std::optional<std::string>> { return bridge::read_editor_edited_scene(asked, chat_id); });
}

constexpr CommandEntry kCommands[] = {
    sync_command<&bridge_status>("bridge_status"),
    async_command<&editor_open_scene>("editor_open_scene", "chatId"),
};

}  // namespace

std::span<const ipc::CommandEntry> bridge_commands() { return kCommands; }

}  // namespace zembrook
