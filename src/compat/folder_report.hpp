#pragma once
// The compatibility report of a picked folder as chat creation needs it.
//
// Least form: the whole-folder inspection (engine series, renderer, add-ons,
// native extensions, C#) waits for engine discovery, so the report says only
// what the folder itself shows: whether it is empty, whether it holds a
// "project.godot" file, and the project identity record's id. Its verdict is
// always "supported" with no findings; nothing is refused as incompatible
// until the inspection exists.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "path_policy/fs_identity.hpp"

namespace zembrook::compat {

struct ReportFinding {
    std::string id;
    std::string severity;  // "supported", "advisory", "inspect_only" or "blocking"
};

struct FolderReport {
    std::string overall = "supported";
    bool empty_project = false;
    bool godot_project = false;
    std::optional<std::string> project_identity;
    std::vector<ReportFinding> findings;
};

// Binds the folder against `identity` and reads it. Errors:
// "project_root_identity_platform_mismatch", the project file layer's texts.
Result<FolderReport> check_project_compat_at(std::string_view folder_path, const FilesystemIdentity& identity);

}  // namespace zembrook::compat
