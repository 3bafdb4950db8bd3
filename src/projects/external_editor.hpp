#pragma once
// Opening a game's files in an outside code editor: which known editor to
// use when the person chose none, and how a custom editor's argument
// template becomes the child's arguments. The arguments are a list, never a
// shell line: a path with spaces or quotes stays one argument.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zembrook::projects {

// In this order of preference.
enum class CodeEditorKind { code, cursor, windsurf, rider, zed };

// The kind's program in the folders of PATH ("rider64" before "rider").
std::optional<std::filesystem::path> find_code_editor_on_path(CodeEditorKind kind);
std::optional<CodeEditorKind> first_code_editor_on_path();

struct FileLocation {
    std::filesystem::path file;
    std::uint32_t line = 1;
    std::uint32_t column = 1;
};

// Splits at spaces and tabs outside double quotes (quotes dropped, "" an
// empty argument, no backslash escape), then fills "{project}", "{file}",
// "{line}" and "{col}" (the game folder and 1, 1 without a location).
std::vector<std::string> expand_editor_argument_template(std::string_view tmpl, const std::filesystem::path& project,
                                                         const std::optional<FileLocation>& location);

}  // namespace zembrook::projects
