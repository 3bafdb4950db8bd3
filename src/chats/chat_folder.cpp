#include "chats/chat_folder.hpp"

#include <string>

#include "chats/chat_store.hpp"
#include "path_policy/fs_identity.hpp"
#include "path_policy/project_folder.hpp"
#include "path_policy/root_handle.hpp"
#include "state/chat_tables.hpp"

namespace zembrook {

Result<std::string> verify_chat_folder(sql::Connection& db, std::string_view chat_id) {
    auto chat = TRY(load_chat_by_id(db, chat_id));
    if (!chat) return fail("chat_not_found");
    auto identity = TRY(parse_file_identity_key(chat->folder_filesystem_identity));
    auto root = open_project_root_checked(chat->folder_path, identity);
    if (!root) return fail(mark_project_folder_missing(chat->folder_path, root.error()));
    if (auto bound = check_project_root_binding(*root); !bound)
        return fail(mark_project_folder_missing(chat->folder_path, bound.error()));
    return chat->folder_path;
}

}  // namespace zembrook
