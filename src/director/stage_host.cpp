#include "director/stage_host.hpp"

#include <cstdio>
#include <string>

#include "base/named_thread.hpp"

namespace zembrook::director {
namespace {

std::shared_ptr<ExternalStageHost> running_host(ExternalStageState& state) {
    std::lock_guard guard(state.lock);
    return state.host;
}

// Runs `work` on the host on a thread of its own; the thread holds the
// slot's state, and the host is looked up again there, so a host stopped in
// between is not told.
template <class Work>
void tell_host(const std::shared_ptr<ExternalStageState>& state, const char* thread_name, const char* failure_code,
               Work work) {
    if (!state || !external_stage_running(*state)) return;
    auto started = spawn_named_thread(thread_name, [state, failure_code, work = std::move(work)]() mutable {
        auto host = running_host(*state);
        if (!host) return;
        if (auto told = work(*host); !told)
            std::fprintf(stderr, "%s:%s\n", failure_code, told.error().c_str());
    });
    if (!started) {
        std::fprintf(stderr, "%s:%s\n", failure_code, started.error().c_str());
        return;
    }
    started->detach();
}

}  // namespace

bool ExternalStageSlot::host_running() const { return external_stage_running(*state_); }

void ExternalStageSlot::put(std::shared_ptr<ExternalStageHost> host) {
    std::lock_guard guard(state_->lock);
    state_->host = std::move(host);
}

bool external_stage_running(ExternalStageState& state) {
    std::lock_guard guard(state.lock);
    return state.host != nullptr;
}

void follow_world_kind_in_external_stage(const std::shared_ptr<ExternalStageState>& state,
                                         const std::filesystem::path& runtime_resources_folder,
                                         const std::filesystem::path& support_folder,
                                         const std::filesystem::path& db_path) {
    tell_host(state, "zembrook-stage-world-kind", "external_stage_world_kind_not_followed",
              [=](ExternalStageHost& host) {
                  return host.refresh_world_kind(runtime_resources_folder, support_folder, db_path);
              });
}

void notify_stage_host_of_connector_change(const std::shared_ptr<ExternalStageState>& state,
                                           const std::filesystem::path& runtime_resources_folder,
                                           const std::filesystem::path& support_folder) {
    tell_host(state, "zembrook-stage-connectors", "external_stage_served_text_not_followed",
              [=](ExternalStageHost& host) { return host.refresh_served_text(runtime_resources_folder, support_folder); });
}

Status stop_stage_capability_host(ExternalStageState& state) {
    std::shared_ptr<ExternalStageHost> host;
    {
        std::lock_guard guard(state.lock);
        host = std::move(state.host);
        state.host.reset();
    }
    if (!host) return {};
    return host->stop();
}

}  // namespace zembrook::director
