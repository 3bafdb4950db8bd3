#pragma once
// AppState: the one managed application state, built complete by the setup
// hook and then only read through a shared reference. Every mutable member
// carries its own lock.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/bridge_state.hpp"
#include "export/export_runs.hpp"
#include "lib/app_state.hpp"
#include "native/startup_hooks.hpp"

namespace zembrook::app {

// The editor bridge as start-up left it: running (with whether the stored
// port was bound again), or on stand-by with the error of its start.
struct BridgeSlot {
    std::shared_ptr<bridge::BridgeState> state;
    bool reused_port = false;
    std::optional<std::string> start_error;
};

// The command surface sees it as `AppState` (lib/app_state.hpp).
class DesktopAppState final : public AppState {
public:
    std::filesystem::path local_db_path() const override { return database_path; }
    std::filesystem::path data_folder() const override { return data_folder_path; }
    bool has_running_turns() const override {
        std::lock_guard lock(running_turns_lock);
        return !running_turns.empty();
    }

    std::filesystem::path database_path;                 // local-state-v1.sqlite3 in the data folder
    std::filesystem::path data_folder_path;              // absolute, links resolved
    std::filesystem::path runtime_resources_folder;      // <resources>/vava662
    std::filesystem::path export_template_cache_folder;  // <data>/export-templates-v1
    std::shared_ptr<PlayRuntime> play_runtime;
    BridgeSlot bridge;
    std::shared_ptr<ExportRuns> export_runs;

    // The director turns now running: chat id to operation id.
    mutable std::mutex running_turns_lock;  // guards running_turns
    std::map<std::string, std::string> running_turns;
};

}  // namespace zembrook::app
