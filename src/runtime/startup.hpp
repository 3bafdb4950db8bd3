#pragma once
// The runtime's start-up step: the proof of the installed resources, with the
// launch cache of the data folder, reported as a product event when refused.

#include <filesystem>

#include "base/result.hpp"
#include "runtime/installed_tree.hpp"

namespace zembrook {

// Verifies the installed resources with the launch cache kept in
// `cache_folder` and records "desktop.install_tree_refused" when they are
// refused; the refusal is returned unchanged, a pass with what it proved.
Result<VerifiedInstalledTree> verify_installed_tree(const std::filesystem::path& resources_folder,
                                                    const std::filesystem::path& cache_folder,
                                                    const std::filesystem::path& db_path);

}  // namespace zembrook
