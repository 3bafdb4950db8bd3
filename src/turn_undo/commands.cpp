// The main scene change reads and writes the game's folder, so it runs as a
// blocking job.

#include "turn_undo/commands.hpp"

#include "ipc/command_work.hpp"
#include "turn_undo/main_scene_command.hpp"

namespace zembrook {
namespace {

using namespace ipc;

Result<codec::Json> set_main_scene(AppState& state, std::string chat_id, std::string scene) {
    const auto* play = state.service<turn_undo::MainScenePlay>();
    if (play == nullptr) return fail("set_main_scene_unavailable");
    return run_blocking<codec::Json>([play, db = state.local_db_path(), chat_id = std::move(chat_id),
                                      scene = std::move(scene)] {
        return turn_undo::set_main_scene_body(*play, db, chat_id, scene);
    });
}

constexpr CommandEntry kTurnUndoCommands[] = {
    async_command<&set_main_scene>("set_main_scene", "chatId", "scene"),
};

}  // namespace

std::span<const ipc::CommandEntry> turn_undo_commands() { return kTurnUndoCommands; }

}  // namespace zembrook
