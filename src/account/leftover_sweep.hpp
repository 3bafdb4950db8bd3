#pragma once
// The sweep of what deleted chats left behind, on "zembrook-leftover-sweep".

#include <filesystem>

namespace zembrook {

void sweep_deleted_chat_leftovers(const std::filesystem::path& db_path, const std::filesystem::path& data_folder);

}  // namespace zembrook
