#pragma once
// Binding chats to game folders: a new chat on a picked folder, the chat a
// folder already has, a chat moved with its folder (relink), and where new
// games go.
//
// A creation reuses the report a folder scan kept moments before (within the
// caller's window, the folder unchanged) instead of inspecting the folder
// again; see compat/folder_scan.hpp.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "chats/chat_store.hpp"
#include "state/sqlite.hpp"

namespace zembrook {

// A picked folder checked and made canonical, then its report: an empty
// folder that is not a project is "project_kind_required", a blocked verdict
// "project_incompatible:<first blocking finding id or unknown>"; then the
// chat row. Errors of the folder check: "selected_folder_unavailable:",
// "selected_folder_metadata_failed:", "selected_folder_is_not_directory",
// "selected_folder_not_utf8". A report kept by a scan of the same, unchanged
// folder younger than `reuse_window` stands in for the inspection.
Result<ChatRecord> create_chat_for_folder(const std::filesystem::path& db_path, std::string_view title,
                                          std::string_view folder_path, std::chrono::seconds reuse_window);

// How old a kept report `create_chat` and `bind_project_chat` take.
inline constexpr std::chrono::seconds kCreateChatReuseWindow{60};
inline constexpr std::chrono::seconds kBindChatReuseWindow{900};

// The newest chat on the folder (paths compared trimmed of white space and
// trailing "/"), preferring one that is not archived; none when no chat is.
Result<std::optional<ChatRecord>> find_folder_chat(sql::Connection& db, std::string_view folder_path);

// The folder's chat as it is, else a new one with the title.
Result<ChatRecord> bind_folder_chat(const std::filesystem::path& db_path, std::string_view title,
                                    std::string_view folder_path);

// Moves the chat, and the other chats recorded on its old folder with the
// same identity, to the folder picked again: only the same folder moved
// (same device and inode, same project identity or, without one, a Godot
// project), only when the old place no longer holds it. Both updates run in
// one transaction. Errors: "chat_not_found",
// "project_reselect_identity_platform_mismatch",
// "project_reselect_original_still_present",
// "project_reselect_identity_mismatch", "project_reselect_not_a_godot_project",
// "project_incompatible_after_move", the folder check's texts.
Result<ChatRecord> relink_chat_folder(const std::filesystem::path& db_path, std::string_view chat_id,
                                      std::string_view folder_path);

// The "new_games_folder" setting when set, else the default games folder
// ("Zembrook" in the documents folder, else in the home folder);
// "project_parent_unavailable" when there is no home folder.
Result<std::string> default_project_parent_folder_body(const std::filesystem::path& db_path);

// The comparison form of a folder path: trimmed of white space and of
// trailing "/" characters, keeping at least one character.
std::string_view folder_key(std::string_view path);

}  // namespace zembrook
