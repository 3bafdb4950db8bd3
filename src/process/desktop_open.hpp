#pragma once
// Handing an address, a file or a folder to the person's desktop: its
// default browser, file manager or program for that kind of file.
//
// Run from an AppImage, the image's launcher has put the image's own folders
// into the library, plug-in and data search variables; a browser or file
// manager started with them would load the image's libraries. Every
// "xdg-open" child therefore gets those folders taken out of its
// environment, and so are the program's own variables ("ZEMBROOK_...",
// the bridge's among them): what the desktop opens is not ours and learns
// nothing of the program from its environment. The program's one child runner has no environment of its
// own to give, so the child is started as "env" with the changes as
// arguments ("-u NAME" removes, "NAME=value" sets) and "xdg-open" after
// them, which env finds through the cleaned PATH.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace zembrook {

// One change to a child's environment: a value to set, or none to remove.
using EnvironmentChange = std::pair<std::string, std::optional<std::string>>;

// The search variables an image's launcher fills, in the order they are cleaned.
inline constexpr std::string_view kAppImageSearchVariables[] = {
    "LD_LIBRARY_PATH",  "LD_PRELOAD",         "GTK_PATH",         "GTK_EXE_PREFIX",
    "GTK_DATA_PREFIX",  "GTK_IM_MODULE_FILE", "GDK_PIXBUF_MODULE_FILE", "GDK_PIXBUF_MODULEDIR",
    "GIO_MODULE_DIR",   "GIO_EXTRA_MODULES",  "GSETTINGS_SCHEMA_DIR", "GST_PLUGIN_PATH",
    "GST_PLUGIN_SYSTEM_PATH", "GST_PLUGIN_SYSTEM_PATH_1_0", "PYTHONHOME", "PYTHONPATH",
    "PERLLIB",          "QT_PLUGIN_PATH",     "XDG_DATA_DIRS",    "PATH",
};

// The changes that take the image's folders (below APPDIR) out of the
// search variables, for an environment read through `getenv`. None without
// APPDIR.
std::vector<EnvironmentChange> appimage_environment_changes(
    const std::function<std::optional<std::string>(std::string_view)>& getenv);

// The same for this process's own environment.
std::vector<EnvironmentChange> strip_appimage_environment();

// A removal for each of the program's own variables among `entries`
// ("NAME=value"): names beginning "ZEMBROOK_", ASCII letters compared
// without regard to case, in the entries' order, each name once.
std::vector<EnvironmentChange> own_variable_removals(const std::vector<std::string_view>& entries);

// Every change an opener child gets from this process's environment: the
// image's folders out of the search variables, then the program's own
// variables removed.
std::vector<EnvironmentChange> desktop_child_environment_changes();

// An unstarted command: the program (a path) and its arguments, argument 0 first.
struct ChildCommand {
    std::string program;
    std::vector<std::string> args;
};

// "xdg-open" with `target` and the cleaned environment
// (desktop_child_environment_changes). Fails with the
// system's text when PATH holds no "env".
Result<ChildCommand> build_xdg_open_command(std::string_view target);

// Starts "xdg-open" with `target` as a detached child (start_detached_child)
// and returns once it runs; what it opens, and whether that works, is the
// desktop's business. Fails with the system's error text.
Status open_with_desktop(std::string_view target);

// Runs "xdg-open" with `target` to its end (a blocking job: never on the
// GTK thread or an async worker). An opener that starts and then fails
// (no handler, a bad address) is not detected: success. Fails with
// "default_browser_open_failed:" and the system's text when it cannot be
// started or waited for.
Status open_in_default_browser(std::string_view target);

}  // namespace zembrook
