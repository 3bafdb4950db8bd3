// The director area's commands: minting a turn's operation id, and the before
// and after texts of a file that a turn changed, read from the turn-undo store
// (no database, no project); and its events.

#include "director/commands.hpp"

#include "director/turn_file_versions.hpp"
#include "ipc/command_work.hpp"
#include "ipc/database_jobs.hpp"
#include "state/time_and_ids.hpp"

namespace zembrook {
namespace {

using namespace ipc;

// The page mints a turn's operation id before it sends the turn, so that a
// cancel may name the turn before the send arrives. Every call draws a fresh
// random version-4 UUID in its lower-case hyphenated form.
std::string mint_director_operation_id() { return new_uuid_v4(); }

Result<codec::TurnFileVersionsAnswer> turn_file_versions(AppHandle& app, std::string chat_id, std::string turn,
                                                         std::string path) {
    return run_blocking<codec::TurnFileVersionsAnswer>(
        [&app, chat_id = std::move(chat_id), turn = std::move(turn), path = std::move(path)]() {
            return turn_file_versions_answer(managed_state_of(app).data_folder(), chat_id, turn, path);
        });
}

// The browser sign-in of the director account keeps its attempts' page
// addresses; it is not in this build, so no attempt is ever open.
Status director_account_open_sign_in_page() { return fail("director_account_sign_in_page_missing"); }

constexpr CommandEntry kCommands[] = {
    async_command<&director_account_open_sign_in_page>("director_account_open_sign_in_page"),
    sync_command<&mint_director_operation_id>("mint_director_operation_id"),
    async_command<&turn_file_versions>("turn_file_versions", "chatId", "turn", "path"),
};

constexpr EventInfo kEvents[] = {
    kTurnStreamedEvent,
    kBackgroundTurnReturnedEvent,
};

}  // namespace

std::span<const ipc::CommandEntry> director_commands() { return kCommands; }
std::span<const ipc::EventInfo> director_events() { return kEvents; }

}  // namespace zembrook
