#include "director/turn_guards.hpp"

#include "state/local_db.hpp"

namespace zembrook::director {

Status ensure_no_turn_running_on_game(const std::filesystem::path& db_path, const RunningTurns& turns,
                                      const FilesystemIdentity& game) {
    auto db = TRY(open_local_state_db(db_path));
    auto statement =
        TRY(db.prepare("SELECT id, folder_filesystem_identity FROM chats ORDER BY updated_at DESC, id DESC"));
    while (TRY(statement.step())) {
        auto identity = parse_file_identity_key(statement.column_text(1));
        if (!identity || !(*identity == game)) continue;
        if (turns.running_for_chat(statement.column_text(0)))
            return fail("version_control_turn_running:Wait for the turn running on this game to finish, then try again.");
    }
    return {};
}

}  // namespace zembrook::director
