#pragma once
// Small texts the engine's launch code shares: the redaction table that
// hides local folders in engine output, the import targets handed to a
// headless import, the rendering method a project declares, and the rows
// of the project settings the program owns.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zembrook::process {

struct PathRedaction {
    std::string path;         // "/" separators, no trailing "/"
    std::string replacement;  // "res://", "<engine>", "<support>", "%USERPROFILE%"
    bool operator==(const PathRedaction&) const = default;
};

// Longest path first (equal lengths in byte order), no path twice (the
// first given wins), paths with fewer than two named components left out.
std::vector<PathRedaction> build_path_redactions(const std::vector<std::string>& project_folders,
                                                 const std::optional<std::string>& engine_folder,
                                                 const std::optional<std::string>& support_folder,
                                                 const std::optional<std::string>& home_folder);

struct ImportTarget {
    std::string resource_path;  // "res://..."
    std::string kind;           // lower-case extension, or "file"
    bool operator==(const ImportTarget&) const = default;
};
std::vector<ImportTarget> import_target_list(const std::vector<std::string>& relative_paths);

// "rendering/renderer/rendering_method" of a project.godot text, unquoted.
std::optional<std::string> read_declared_rendering_method(std::string_view project_godot);

using OwnedSettingRow = std::pair<std::string, std::string>;  // key, reason
std::vector<OwnedSettingRow> owned_autoload_rows(const std::vector<std::string>& names);
std::vector<OwnedSettingRow> owned_setting_rows(const std::vector<std::optional<std::string>>& keys,
                                                const std::vector<std::string>& left_out);

}  // namespace zembrook::process
