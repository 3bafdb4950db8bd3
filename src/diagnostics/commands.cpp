// The diagnostics area's commands: the clock check (which cannot find the
// clock wrong until the service's replies are recorded) and opening the data
// folder.

#include "diagnostics/commands.hpp"

#include "diagnostics/reveal_in_file_manager.hpp"
#include "diagnostics/server_clock.hpp"
#include "ipc/app_state.hpp"
#include "ipc/command_work.hpp"
#include "ipc/database_jobs.hpp"

namespace zembrook {
namespace {

using namespace ipc;

struct ClockStatus {
    std::optional<std::int64_t> offset_s;
    bool wrong = false;
};
ZEMBROOK_RECORD(ClockStatus, optional_null<&R::offset_s>("offsetS"), required<&R::wrong>("wrong"));

// A difference of up to 300 seconds either way counts as right. The offset
// comes from the service's replies, and until the account's client records
// them it is unknown, so today the answer is always
// {"offsetS":null,"wrong":false}.
ClockStatus clock_status() {
    auto offset = server_clock_offset();
    return ClockStatus{offset, offset && (*offset >= 301 || *offset <= -301)};
}

Status open_data_folder(AppHandle& app) {
    return run_blocking<void>([&app]() -> Status { return reveal_in_file_manager(managed_state_of(app).data_folder()); });
}

constexpr CommandEntry kCommands[] = {
    sync_command<&clock_status>("clock_status"),
    async_command<&open_data_folder>("open_data_folder"),
};

}  // namespace

std::span<const ipc::CommandEntry> diagnostics_commands() { return kCommands; }

}  // namespace zembrook
