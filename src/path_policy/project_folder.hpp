#pragma once
// Making the folder of a new or imported game before it can be bound, and
// checking a folder the creator picked.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zembrook {

// An existing folder is accepted unchanged; a missing one is made (its
// parent must exist), retrying for up to 12 s while mkdir says "not found"
// although the parent is there. Returns the canonical path as text.
Result<std::string> create_project_folder(std::string_view absolute_path);

struct DirectoryRetryFailure {
    int errnum = 0;
    std::chrono::nanoseconds elapsed{0};
};
// Makes one folder (mode 0777 before the umask). Succeeds when the path
// exists by then; retries while mkdir fails with ENOENT, the parent exists
// and the deadline has not passed (waits 20 ms doubling to 250 ms).
[[nodiscard]] std::expected<void, DirectoryRetryFailure> create_directory_with_retry(
    std::string_view path, std::string_view parent, std::chrono::nanoseconds deadline);

// A command's error about a project folder, told apart when the folder is
// gone (its metadata cannot be read): "project_folder_missing:" + the text,
// unless it begins so already. Any other text is kept, so a replaced folder
// is not mistaken for a removed one.
std::string mark_project_folder_missing(std::string_view folder, std::string text);

// The canonical path of a picked folder as text, or "selected_folder_*".
Result<std::string> resolve_selected_folder_path(std::string_view path);

}  // namespace zembrook
