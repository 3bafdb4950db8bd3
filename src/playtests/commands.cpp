// The playtests area's commands: waking the playtest notice worker (a
// no-op until that worker exists) and the share dialog's report.

#include "playtests/commands.hpp"

#include "playtests/playtest_notice_wake.hpp"
#include "playtests/share_dialog_report.hpp"

namespace zembrook {
namespace {

using namespace ipc;

void wake_playtest_notices() { wake_playtest_notice_worker(); }

Status report_playtest_share_dialog(AppState& state, bool closed, std::string step, std::optional<std::string> error,
                                    std::optional<std::uint64_t> ms) {
    return playtests::report_share_dialog(state.local_db_path(), {closed, std::move(step), std::move(error), ms});
}

constexpr CommandEntry kCommands[] = {
    async_command<&report_playtest_share_dialog>("report_playtest_share_dialog", "closed", "step", "error", "ms"),
    sync_command<&wake_playtest_notices>("wake_playtest_notices"),
};

}  // namespace

std::span<const ipc::CommandEntry> playtests_commands() { return kCommands; }

}  // namespace zembrook
