#pragma once
// The external stage: the stage-capability host that outside agents use,
// and the slot of the application state that holds it while it runs.
//
// Least form today: nothing in this build starts an external stage host, so
// the slot stays empty, and every notice below finds no host and returns at
// once without starting a thread. The host's own work (binding the game,
// deciding its world kind, reading the account credential and rebuilding
// what it serves) is behind `ExternalStageHost`, which the host will fill.

#include <filesystem>
#include <memory>
#include <mutex>

#include "base/result.hpp"
#include "ipc/app_state.hpp"

namespace zembrook::director {

// A running external stage host.
class ExternalStageHost {
public:
    virtual ~ExternalStageHost() = default;
    // Sets the stage up again when the bound game's world kind changed.
    virtual Status refresh_world_kind(const std::filesystem::path& runtime_resources_folder,
                                      const std::filesystem::path& support_folder,
                                      const std::filesystem::path& db_path) = 0;
    // Rebuilds the agent-kit text the stage serves to outside agents.
    virtual Status refresh_served_text(const std::filesystem::path& runtime_resources_folder,
                                       const std::filesystem::path& support_folder) = 0;
    // Stops the host and removes its authority files.
    virtual Status stop() = 0;
};

// The application state's slot: the running host, or none. Shared, so a
// notice's thread keeps it alive after the caller has returned.
struct ExternalStageState {
    std::mutex lock;  // guards host
    std::shared_ptr<ExternalStageHost> host;
};

class ExternalStageSlot final : public ipc::AreaService {
public:
    explicit ExternalStageSlot(std::filesystem::path runtime_resources_folder)
        : runtime_resources_folder_(std::move(runtime_resources_folder)) {}
    const std::shared_ptr<ExternalStageState>& state() const { return state_; }
    // Where the pinned Godot is found, as the host is given it.
    const std::filesystem::path& runtime_resources_folder() const { return runtime_resources_folder_; }
    bool host_running() const;
    void put(std::shared_ptr<ExternalStageHost> host);

private:
    std::shared_ptr<ExternalStageState> state_ = std::make_shared<ExternalStageState>();
    std::filesystem::path runtime_resources_folder_;
};

// Whether a host runs: the lock is held only to look.
bool external_stage_running(ExternalStageState& state);

// Each does nothing when no host runs. Otherwise the host is told on a thread
// of its own and the caller does not wait; a failure is written to standard
// error ("external_stage_world_kind_not_followed:" or
// "external_stage_served_text_not_followed:" and the error).
void follow_world_kind_in_external_stage(const std::shared_ptr<ExternalStageState>& state,
                                         const std::filesystem::path& runtime_resources_folder,
                                         const std::filesystem::path& support_folder,
                                         const std::filesystem::path& db_path);
void notify_stage_host_of_connector_change(const std::shared_ptr<ExternalStageState>& state,
                                           const std::filesystem::path& runtime_resources_folder,
                                           const std::filesystem::path& support_folder);

// Empties the slot and stops the host that was in it (nothing when none).
Status stop_stage_capability_host(ExternalStageState& state);

}  // namespace zembrook::director
