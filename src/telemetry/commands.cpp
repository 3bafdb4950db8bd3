// The telemetry area's commands: the page's screen event report.

#include "telemetry/commands.hpp"

#include "ipc/app_state.hpp"
#include "telemetry/product_events.hpp"
#include "telemetry/screen_event.hpp"

namespace zembrook {
namespace {

using namespace ipc;
using codec::Json;

Status report_screen_event(AppState& state, std::string event_name, Json metadata) {
    auto properties = TRY(screen_event_properties(event_name, metadata));
    // Whether telemetry stored it is its own business; the page gets null.
    (void)record_product_event(state.local_db_path(), event_name, properties);
    return {};
}

constexpr CommandEntry kCommands[] = {
    async_command<&report_screen_event>("report_screen_event", "eventName", "metadata"),
};

}  // namespace

std::span<const ipc::CommandEntry> telemetry_commands() { return kCommands; }

}  // namespace zembrook
