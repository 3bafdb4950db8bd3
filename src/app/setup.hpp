#pragma once
// The setup hook: turns the data folder and the installed runtime into a
// working application, builds AppState and hands it to the shell. A failed
// setup never returns: the person is told why and the process ends.

#include <filesystem>
#include <memory>
#include <optional>

#include "app/app_state.hpp"
#include "base/result.hpp"

namespace zembrook::shell {
class App;
}

namespace zembrook::app {

// The shell's setup hook. Never reports failure to the shell.
Status run_setup_hook(shell::App& app);

// The body of the setup, step by step; the first failing step's text.
Status run_setup(shell::App& app);

// The database path, set once by setup. Nothing reads it yet: the asset
// records of the director commands will, and the slot moves to that area
// then, since no area may include app/.
std::optional<std::filesystem::path> database_path_slot();

// The AppState under the shell's management; null before setup built it.
std::shared_ptr<DesktopAppState> managed_app_state(const shell::App& app);

}  // namespace zembrook::app
