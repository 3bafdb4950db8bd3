#include "runtime/startup.hpp"

#include "telemetry/desktop_events.hpp"
#include "telemetry/event_properties.hpp"

namespace zembrook {

Result<VerifiedInstalledTree> verify_installed_tree(const std::filesystem::path& resources_folder,
                                                    const std::filesystem::path& cache_folder,
                                                    const std::filesystem::path& db_path) {
    auto verified =
        verify_installed_resources_with_launch_cache(resources_folder, cache_folder, builtin_resource_lock_text());
    if (!verified)
        track_desktop_event_now(db_path, "desktop.install_tree_refused",
                                installed_resource_failure_properties(verified.error()));
    return verified;
}

}  // namespace zembrook
