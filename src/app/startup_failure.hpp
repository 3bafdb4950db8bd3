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

// True once a failed start was recorded and its dialog shows: the process
// then ends only as a failed start, through `end_failed_start`.
bool startup_failure_told();

// Ends a failed start: status 1, output flushed.
[[noreturn]] void end_failed_start();

}  // namespace zembrook::app
