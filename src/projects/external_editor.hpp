#pragma once
// Opening a game's files in an outside code editor: which known editor to
// use when the person chose none, and how a custom editor's argument
// template becomes the child's arguments. The arguments are a list, never a
// shell line: a path with spaces or quotes stays one argument.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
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

// "vscode", "cursor", "windsurf", "rider", "zed": the kinds' names in the
// editor setting and in messages.
std::string_view code_editor_kind_name(CodeEditorKind kind);
// Exactly one of those names; anything else (other case, blanks) is none.
std::optional<CodeEditorKind> parse_code_editor_kind(std::string_view name);

// The person's choice: Godot's own script editor, a known kind, or a
// program of their own with its argument template.
struct GodotScriptEditor {
    bool operator==(const GodotScriptEditor&) const = default;
};
struct CustomCodeEditor {
    std::string path;
    std::string args;  // "{file}" when none was given
    bool operator==(const CustomCodeEditor&) const = default;
};
using CodeEditorChoice = std::variant<GodotScriptEditor, CodeEditorKind, CustomCodeEditor>;

// The settings row that holds the choice as JSON text.
inline constexpr std::string_view kExternalEditorSettingKey = "developer.external_editor";

// The setting's JSON text read into a choice; none for anything unusable
// (not JSON, no "kind" text, an unknown kind, a custom path that is blank
// once trimmed).
std::optional<CodeEditorChoice> parse_external_editor_setting(std::string_view text);

// The stored choice; none when unset or when anything fails.
std::optional<CodeEditorChoice> read_external_editor_setting(const std::filesystem::path& db_path);

// The first given of: the explicit choice, the one in the person's own
// Godot settings, the detected kind; else Godot's own editor.
CodeEditorChoice resolve_code_editor_choice(const std::optional<CodeEditorChoice>& chosen,
                                            const std::optional<CodeEditorChoice>& own_godot,
                                            std::optional<CodeEditorKind> detected);

// A known editor's arguments: the folder alone without a location; else
// folder, "-g", "file:line:col" (vscode, cursor, windsurf), "--line", line,
// "--column", column - 1, file (rider), or folder, "file:line:col" (zed).
std::vector<std::string> code_editor_arguments(CodeEditorKind kind, const std::filesystem::path& project,
                                               const std::optional<FileLocation>& location);

}  // namespace zembrook::projects
