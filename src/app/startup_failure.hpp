#pragma once
// A failed start: the person is told why in a native dialog, the failure is
// recorded, and the process ends with status 1.

#include <string>
#include <string_view>

#include "codec/json.hpp"
#include "shell/shell.hpp"

namespace zembrook::app {

// The installed files were changed or are held by another program (rather
// than a step of the start failing).
bool is_installed_files_failure(std::string_view error);

// The dialog for the error: its title, message and buttons.
shell::MessageDialog startup_failure_dialog(std::string_view error);

// What "Copy details" puts on the clipboard.
std::string startup_failure_details(std::string_view error);

// The properties of "desktop.startup_failed".
codec::Json startup_failure_properties(std::string_view error);

[[noreturn]] void report_startup_failure(shell::App& app, std::string_view error);

}  // namespace zembrook::app
