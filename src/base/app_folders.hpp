#pragma once
// The program's two fixed folders, computed without the window shell so the
// early command-line modes can use them: the installed runtime resources
// beside the executable, and the per-user data folder. These are the one
// source of both paths, and of the person's home folder as the areas read it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zembrook {

inline constexpr std::string_view kAppIdentifier = "com.zembrook.desktop";

// The running executable's path, links resolved ("current_exe_unavailable:"
// and the system's text when it cannot be read).
Result<std::filesystem::path> current_exe_path();

// <prefix>/lib/Zembrook/vava662 for an executable in <prefix>/bin: two
// folders up from the executable. "install_folder_unavailable" when either
// parent is missing.
Result<std::filesystem::path> install_resources_folder();

// The same rule for a given executable path; `missing_parent_error` is the
// text when either parent is missing.
Result<std::filesystem::path> resources_folder_of_exe(const std::filesystem::path& exe,
                                                      std::string_view missing_parent_error);

// $XDG_DATA_HOME (when absolute) or $HOME/.local/share, joined with the
// application identifier; "app_data_folder_unavailable" otherwise.
Result<std::filesystem::path> app_data_folder();

// The same rule for given variable values (nullopt: unset).
Result<std::filesystem::path> app_data_folder_from(std::optional<std::string_view> xdg_data_home,
                                                   std::optional<std::string_view> home);

// $HOME with every trailing "/" removed. None when HOME is unset, not UTF-8,
// blank, only slashes, or relative (a relative home would put the person's
// folders wherever the program happens to run).
std::optional<std::filesystem::path> home_folder();

// home_folder() followed by "Documents", only when that is an existing
// folder (links followed). May wait on the disk: not for the GTK thread.
std::optional<std::filesystem::path> home_documents_folder();

}  // namespace zembrook
