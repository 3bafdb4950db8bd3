// The runtime area's commands: repairing the pinned Godot, which proves the
// engine again as a blocking job (a first proof hashes the engine tree
// unless the launch cache knows every file) and answers the engine's state.

#include "runtime/commands.hpp"

#include "base/app_folders.hpp"
#include "ipc/app_state.hpp"
#include "ipc/command_work.hpp"
#include "runtime/godot_runtime.hpp"

namespace zembrook {

ZEMBROOK_RECORD(GodotRuntimeState, required<&R::state>("state"), optional_null<&R::reason>("reason"));

namespace {

using namespace ipc;

Result<GodotRuntimeState> repair_godot_runtime(AppState& state) {
    return run_blocking<GodotRuntimeState>(
        [db_path = state.local_db_path(), data_folder = state.data_folder()]() -> Result<GodotRuntimeState> {
            // The folder beside the executable; one that cannot be named is
            // a proof that failed.
            auto resources = install_resources_folder();
            if (!resources) {
                record_godot_runtime_state(fail(resources.error()));
                return godot_runtime_state();
            }
            return repair_pinned_godot(*resources, data_folder, db_path);
        });
}

constexpr CommandEntry kCommands[] = {
    async_command<&repair_godot_runtime>("repair_godot_runtime"),
};

}  // namespace

std::span<const ipc::CommandEntry> runtime_commands() { return kCommands; }

}  // namespace zembrook
