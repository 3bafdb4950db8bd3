#include "turn_undo/main_scene_command.hpp"

#include <cstdio>

#include "base/utf8.hpp"
#include "path_policy/fs_identity.hpp"
#include "path_policy/project_folder.hpp"
#include "state/chat_tables.hpp"
#include "state/local_db.hpp"

namespace zembrook::turn_undo {
namespace {

bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && ascii_lower(text.substr(text.size() - suffix.size())) == suffix;
}

}  // namespace

void print_set_main_scene_failure(std::string_view error) {
    std::fprintf(stderr, "set_main_scene_failed:%.*s\n", static_cast<int>(error.size()), error.data());
}

bool is_scene_file_name(std::string_view path) {
    return ends_with_ascii_nocase(path, ".tscn") || ends_with_ascii_nocase(path, ".scn");
}

Result<codec::Json> set_main_scene_body(const MainScenePlay& play, const std::filesystem::path& db_path,
                                        std::string_view chat_id, std::string_view scene) {
    // Godot starts a game only on a scene file; anything else is refused
    // before the chat is looked at, as a malformed text is.
    if (!is_scene_file_name(trim_whitespace(scene))) return fail("play_scene_invalid");
    auto checked = TRY(play.resolve_scene(db_path, chat_id, scene));
    if (!checked) return fail("play_scene_invalid");

    auto db = TRY(open_local_state_db(db_path));
    auto chat = TRY(load_chat_by_id(db, chat_id));
    if (!chat) return fail("chat_not_found");
    auto identity = TRY(parse_file_identity_key(chat->folder_filesystem_identity));
    auto root = open_project_root_checked(chat->folder_path, identity);
    if (!root) return fail(mark_project_folder_missing(chat->folder_path, root.error()));

    auto answer = play.write_main_scene(*root, *checked);
    if (!answer) print_set_main_scene_failure(answer.error());
    return answer;
}

}  // namespace zembrook::turn_undo
