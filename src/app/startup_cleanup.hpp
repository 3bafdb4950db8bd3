#pragma once
// The start-up clean-up: what an earlier process left half done and that need
// not be right before the first command, cleaned on its own thread beside the
// interface.

#include <cstddef>
#include <filesystem>
#include <functional>

#include "base/result.hpp"

namespace zembrook::app {

struct ServedTurnFolders {
    std::size_t removed = 0;
    std::size_t left = 0;
};

// Removes the "turn-*" folders under
// <data>/codex-app-server-v1/sessions/*/{claude-code,served}.
ServedTurnFolders remove_served_turn_folders(const std::filesystem::path& data_folder);

struct CleanupInputs {
    std::filesystem::path database_path;
    std::filesystem::path data_folder;
    std::filesystem::path runtime_resources_folder;
};

// The clean-up steps, in order; every failure is reported and the next runs.
void run_startup_cleanup(const CleanupInputs& inputs);

// Sets the clean-up flag and starts "zembrook-startup-cleanup"; when it ends
// the flag clears and `on_end` runs on that thread. Fails with
// "startup_cleanup_thread_failed:" (the flag is clear again then).
Status spawn_startup_cleanup_thread(CleanupInputs inputs, std::function<void()> on_end);

}  // namespace zembrook::app
