#pragma once
// The editor view ("beginner", "simple" or "full") the hosted Godot editor
// starts in, kept in "zembrook_view.cfg" beside the hosted editor's own
// settings (editor-host/home/.config/godot below the data folder): a
// "[view]" section with the line name="<view>".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zembrook::editor {

inline constexpr std::string_view kDefaultEditorView = "beginner";

bool is_editor_view(std::string_view view);

std::filesystem::path editor_view_file_path(const std::filesystem::path& data_folder);

// The first name line whose value is a view; none when there is none.
std::optional<std::string> read_view_cfg_name(std::string_view text);

// The file's text with the view's name line in its "[view]" section (made
// first when missing), other sections and lines kept.
std::string set_view_cfg_name(std::string_view text, std::string_view view);

}  // namespace zembrook::editor
