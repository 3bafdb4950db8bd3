#pragma once
// Shows a folder in the person's file manager.

#include <filesystem>

#include "base/result.hpp"

namespace zembrook {

// Starts "xdg-open" with the folder (the parent folder when `path` is not a
// folder) and does not wait for it. "reveal_failed: " and the reason when the
// program cannot be started.
Status reveal_in_file_manager(const std::filesystem::path& path);

}  // namespace zembrook
