#pragma once
// Binding chats to game folders: a new chat on a picked folder, the chat a
// folder already has, a chat moved with its folder (relink), and where new
// games go.
//
// A creation reuses the report a folder scan kept moments before (within the
// caller's window, the folder unchanged) instead of inspecting the folder
// again; see compat/folder_scan.hpp.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "chats/chat_store.hpp"
#include "path_policy/fs_identity.hpp"
#include "path_policy/root_handle.hpp"
#include "runtime/unbuilt_project.hpp"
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

// A new game's folder below its parent, both held bound.
struct NumberedProjectFolder {
    ProjectRootHandle parent;
    ProjectRootHandle folder;
    std::filesystem::path path;  // the parent's canonical path joined with folder_name
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string folder_name;  // the name finally used: "<name>" or "<name> <n>"
};

// How many names a new folder may take: the name itself, then "<name> 2"
// up to "<name> 99".
inline constexpr int kNumberedFolderNames = 99;

// Makes the parent folder when missing (its own parent must exist), binds
// it, and makes the first free name below it exclusively with mode 0700;
// an existing empty folder of that name is taken as it is, anything else
// there moves on to the next name. A name taken by a racing creation moves
// on too. Errors: "project_parent_unavailable" for a parent that is not an
// absolute path (nothing is made), "project_name_invalid" for a folder name
// that is not one path component,
// "project_rooted_mkdir_exclusive_failed:every name up to 99 is taken", the
// file layer's texts.
// The numbering takes an existing empty folder as its own, and a folder it
// has just made stays empty until its files land, so two creations at once
// could both take one folder. Every creation in this process holds this
// from choosing its folder until the folder holds its files.
[[nodiscard]] std::unique_lock<std::mutex> hold_new_project_folder_filling();

Result<NumberedProjectFolder> create_numbered_project_folder(const std::filesystem::path& parent,
                                                             std::string_view folder_name);

// Whether the folder directly holds something of the creator's: false at
// once when it holds "project.godot", ".zembrook" or the unbuilt marker (it
// is a project, or the program's), ".DS_Store" and the project record do
// not count; false when it cannot be listed.
bool folder_has_foreign_entries(std::string_view folder_path);

// A new game in a new numbered folder under the parent, its unbuilt project
// staged and its chat written; the chat's title is the name with the
// folder's number ("My Game 2"). Whatever it made is removed when a later
// step fails. Errors: "project_name_invalid", "selected_folder_not_utf8",
// "project_create_failed:<error>:cleanup_failed:<clean-up error>", the
// texts of the folder numbering, the staging and the database.
Result<ChatRecord> create_project_in_new_folder(const std::filesystem::path& db_path, std::string_view title,
                                                std::string_view parent_folder_path, runtime::WorldKind world);

// A new game in the picked folder itself when it holds nothing of the
// creator's, named after the folder; else in a numbered subfolder named
// after `project_name`. The picked folder is never removed. Errors, beside
// those of the numbered form: "project_name_invalid",
// "project_in_place_folder_already_a_project", "project_incompatible:<finding>",
// "project_in_place_folder_not_empty", the folder check's texts.
Result<ChatRecord> create_project_in_place(const std::filesystem::path& db_path, std::string_view folder_path,
                                           std::string_view project_name, runtime::WorldKind world);

// The chat row of a new game (no project identity); the connection is
// closed whatever the outcome.
Result<ChatRecord> insert_project_chat(sql::Connection db, std::string_view title, std::string_view folder_path,
                                       const FilesystemIdentity& identity);

// Staging's refusal of a non-empty folder in the words of the in-place
// creation; any other text unchanged.
std::string map_in_place_stage_error(std::string error);

// A new game's world kind as the page sends it: "2d" or "3d" after
// trimming; absent, "" or "unset" for none; else
// "project_world_kind_unrecognised".
Result<runtime::WorldKind> parse_world_kind(std::optional<std::string_view> text);

// The comparison form of a folder path: trimmed of white space and of
// trailing "/" characters, keeping at least one character.
std::string_view folder_key(std::string_view path);

}  // namespace zembrook
