#pragma once
// Opening a game, or one of its files at a line, in the person's outside
// code editor: the choice decided (their setting, else the first known
// editor on PATH, else Godot's own script editor, which is refused here),
// the arguments built, and the editor started detached through the one
// process runner; nobody waits for it.
//
// The file must lie inside the game's folder: it is walked from the bound
// folder without following links, and a link is taken only when it stays
// inside.
//
// Least form: the external editor named in the person's own Godot editor
// settings is not read (that reader is not built), so it never takes part
// in the choice.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace zembrook::projects {

struct ExternalEditorRequest {
    std::string project;               // the game's folder, absolute
    std::optional<std::string> file;   // absolute, inside the game
    std::optional<std::uint32_t> line;    // 0 or none: 1
    std::optional<std::uint32_t> column;  // 0 or none: 1
};

// Errors: "code_editor_path_missing: <project>", "code_editor_file_missing:
// <file>", "code_editor_file_outside_project: <file>", "code_editor_is_godot:
// Godot's Script editor is the editor in Settings", "code_editor_not_found:<kind>:
// not on PATH or in its install folder", "code_editor_not_found:custom: <path>",
// "code_editor_failed: <program>: <error>". Blocking.
Status open_in_external_editor(const std::filesystem::path& db_path, const ExternalEditorRequest& request);

}  // namespace zembrook::projects
