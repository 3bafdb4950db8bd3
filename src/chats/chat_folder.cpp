#include "chats/chat_folder.hpp"

#include <sys/stat.h>

#include <string>

#include "path_policy/fs_identity.hpp"
#include "path_policy/root_handle.hpp"
#include "state/chat_tables.hpp"

namespace zembrook {
namespace {

constexpr std::string_view kFolderMissing = "project_folder_missing";

// A folder whose metadata cannot be read is gone; any other failure keeps
// its own text so a replaced folder is not mistaken for a removed one.
std::string mark_folder_missing(const std::string& folder, std::string text) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0 || text.starts_with(kFolderMissing)) return text;
    return std::string(kFolderMissing) + ":" + text;
}

}  // namespace

Result<std::string> verify_chat_folder(sql::Connection& db, std::string_view chat_id) {
    auto chat = TRY(load_chat_by_id(db, chat_id));
    if (!chat) return fail("chat_not_found");
    auto identity = TRY(parse_file_identity_key(chat->folder_filesystem_identity));
    auto root = open_project_root_checked(chat->folder_path, identity);
    if (!root) return fail(mark_folder_missing(chat->folder_path, root.error()));
    if (auto bound = check_project_root_binding(*root); !bound)
        return fail(mark_folder_missing(chat->folder_path, bound.error()));
    return chat->folder_path;
}

}  // namespace zembrook
