#pragma once
// The files of a new game's first message, copied into its "references"
// folder so the director reads them as project files: the names they get and
// the writes.
//
// Today only the writing half exists. The command that copies them takes
// the bytes from the attachment reader (the one that checks each dropped
// file, its kind and its size); it is registered once that reader lands, so
// the bytes written are always the bytes the reader checked and no path is
// read a second time.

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

}  // namespace zembrook
