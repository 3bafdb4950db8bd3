// The director area's commands: the before and after texts of a file that a
// turn changed, read from the turn-undo store (no database, no project).

#include "director/commands.hpp"

#include "director/turn_file_versions.hpp"
#include "ipc/command_work.hpp"
#include "ipc/database_jobs.hpp"

namespace zembrook {
namespace {

using namespace ipc;

Result<codec::TurnFileVersionsAnswer> turn_file_versions(AppHandle& app, std::string chat_id, std::string turn,
                                                         std::string path) {
    return run_blocking<codec::TurnFileVersionsAnswer>(
        [&app, chat_id = std::move(chat_id), turn = std::move(turn), path = std::move(path)]() {
            return turn_file_versions_answer(managed_state_of(app).data_folder(), chat_id, turn, path);
        });
}

constexpr CommandEntry kCommands[] = {
    async_command<&turn_file_versions>("turn_file_versions", "chatId", "turn", "path"),
};

}  // namespace

std::span<const ipc::CommandEntry> director_commands() { return kCommands; }

}  // namespace zembrook
