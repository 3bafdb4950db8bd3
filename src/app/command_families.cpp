#include "app/command_families.hpp"

#include <array>

#include "account/commands.hpp"
#include "chats/commands.hpp"
#include "diagnostics/commands.hpp"
#include "director/commands.hpp"
#include "editor/commands.hpp"
#include "ipc/commands.hpp"
#include "play/commands.hpp"
#include "playtests/commands.hpp"
#include "projects/commands.hpp"
#include "storage/commands.hpp"
#include "telemetry/commands.hpp"

namespace zembrook::app {

std::span<const std::span<const ipc::CommandEntry>> command_families() {
    static const std::array families{
        ipc_commands(),     account_commands(),   chats_commands(),    diagnostics_commands(), director_commands(),
        editor_commands(),  play_commands(),      playtests_commands(), projects_commands(),   storage_commands(),
        telemetry_commands(),
    };
    return families;
}

}  // namespace zembrook::app
