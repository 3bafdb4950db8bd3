#pragma once
// AppState: the one managed application state, built complete by the setup
// hook and then only read through a shared reference. It owns the areas'
// service objects; each carries its own lock.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "bridge/bridge_state.hpp"
#include "director/running_turns.hpp"
#include "export/export_runs.hpp"
#include "ipc/app_state.hpp"
#include "play/play_runtime.hpp"

namespace zembrook::app {

// The command surface sees it as `AppState` (ipc/app_state.hpp).
class DesktopAppState final : public AppState {
public:
    std::filesystem::path local_db_path() const override { return database_path; }
    std::filesystem::path data_folder() const override { return data_folder_path; }
    const ipc::ServiceSet& services() const override { return service_set; }

    std::filesystem::path database_path;                 // local-state-v1.sqlite3 in the data folder
    std::filesystem::path data_folder_path;              // absolute, links resolved
    std::filesystem::path runtime_resources_folder;      // <resources>/vava662
    std::filesystem::path export_template_cache_folder;  // <data>/export-templates-v1
    // The editor bridge as start-up left it (also in the service set): running,
    // or dormant with the error of its start.
    std::shared_ptr<bridge::BridgeState> bridge;
    bool bridge_reused_port = false;  // the stored port was bound again

    // The areas' services; start-up and exit reach some directly.
    ipc::ServiceSet service_set;
    std::shared_ptr<director::RunningTurns> running_turns;
    std::shared_ptr<play::PlayRuntime> play_runtime;
    std::shared_ptr<ExportRuns> export_runs;
};

}  // namespace zembrook::app
