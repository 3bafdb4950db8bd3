// The playtests area's commands: waking the playtest notice worker (a
// no-op until that worker exists).

#include "playtests/commands.hpp"

#include "playtests/playtest_notice_wake.hpp"

namespace zembrook {
namespace {

using namespace ipc;

void wake_playtest_notices() { wake_playtest_notice_worker(); }

constexpr CommandEntry kCommands[] = {
    sync_command<&wake_playtest_notices>("wake_playtest_notices"),
};

}  // namespace

std::span<const ipc::CommandEntry> playtests_commands() { return kCommands; }

}  // namespace zembrook
