#pragma once
// Least form of the chat's project folder as a check: loads the chat row
// from the local database, binds its folder against the filesystem
// identity recorded with the chat and gives the folder path. It does not
// yet take the managed application state itself; the caller hands it a
// connection (see ipc::with_database).

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "state/sqlite.hpp"

namespace zembrook {

// Errors: "chat_not_found", "local_database_failed:..." from the load, the
// identity parser's text, or the binding's text; when the folder no longer
// exists the text begins with "project_folder_missing:".
Result<std::string> verify_chat_folder(sql::Connection& db, std::string_view chat_id);

}  // namespace zembrook
