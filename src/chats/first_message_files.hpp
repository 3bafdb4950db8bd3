#pragma once
// The files of a new game's first message, copied into its "references"
// folder so the director reads them as project files: the names they get and
// the writes.
//
// The bytes written are the bytes the attachment reader checked (kind, size,
// text encoding or picture signature) from the one descriptor it opened: no
// path is read a second time, so a file swapped after the check is never
// what lands in the game.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook {

inline constexpr int kMostFirstMessageNameNumber = 999;

// A display name made safe as a file name: control characters and
// " * / : < > ? \ | become "_", white space trimmed, "file" when empty.
std::string first_message_file_name(std::string_view display_name);

struct FirstMessageFile {
    std::string display_name;
    std::string bytes;  // as the reader checked them
};

// Writes each file below "references" (made when missing) under its name,
// or "<stem> (2)<ext>" up to 999 when taken; never replaces a file. Answers
// the project paths ("res://references/<name>") in the order given. Errors:
// "first_message_files_name_exhausted", the project file layer's texts.
Result<std::vector<std::string>> write_first_message_files(const ProjectRootHandle& root,
                                                           const std::vector<FirstMessageFile>& files);

// Every path read and checked by the attachment reader (its
// "director_attachment_" errors end the call before anything is written),
// then the chat's game folder bound against its recorded identity and the
// files written there as above. Errors: "first_message_files_chat_missing",
// "project_root_identity_platform_mismatch", the database's and the project
// file layer's texts, those of the writes above.
Result<std::vector<std::string>> copy_first_message_files_body(const std::filesystem::path& db_path,
                                                               std::string_view chat_id,
                                                               const std::vector<std::filesystem::path>& paths);

}  // namespace zembrook
