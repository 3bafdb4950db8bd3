#pragma once
// The program's entry in the desktop's application list when it runs from
// an AppImage: its name and icon, and the handler of "zembrook:" links.
// Outside an image (APPIMAGE unset or no regular file) nothing is written:
// an installed program gets its entries from its package.
//
// Paths are written into the entries as they are, inside double quotes; a
// path that would need escaping there (a line break, a double quote, "$",
// "\" or a backquote) is refused with "path_needs_escaping" rather than
// written as a broken command line.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zembrook::lifecycle {

using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// The process's own environment.
EnvLookup process_environment();

// "$XDG_DATA_HOME" when absolute, else "$HOME/.local/share"; "home_unset".
Result<std::string> data_home(const EnvLookup& env);

// The path's text for an entry: "path_not_unicode", "path_needs_escaping".
Result<std::string> desktop_entry_path_text(std::string_view path);

// Writes `bytes` at `path` unless it already holds exactly them, through a
// sibling ".zembrook-new" file renamed into place. Errors
// "entry_folder_missing", "entry_folder_failed:", "entry_write_failed:",
// "entry_rename_failed:".
Status write_file_if_changed(const std::string& path, std::string_view bytes);

// "applications/zembrook-desktop.desktop" and the icon
// "icons/hicolor/1024x1024/apps/zembrook.png" below the data home. Errors
// "appdir_unset", "home_unset", "icon_unreadable:", the path and write errors.
Status write_desktop_entry(const EnvLookup& env = process_environment());

// "applications/zembrook-desktop-handler.desktop" (hidden, MimeType
// x-scheme-handler/zembrook) below the data home, then "xdg-mime default"
// for the scheme, let go as a detached child.
Status register_deep_link_scheme(const EnvLookup& env = process_environment());

// The texts of both entries for an image path and an icon path.
std::string desktop_entry_text(std::string_view image, std::string_view icon);
std::string deep_link_handler_text(std::string_view image);

}  // namespace zembrook::lifecycle
