#include "diagnostics/runtime_status.hpp"

#include <mutex>

namespace zembrook {
namespace {

// Guards g_status: the warm-up thread writes it, commands read it.
std::mutex g_status_lock;
GodotRuntimeStatus g_status;

}  // namespace

GodotRuntimeStatus godot_runtime_status() {
    std::lock_guard lock(g_status_lock);
    return g_status;
}

void record_godot_runtime_warm_up(std::optional<GodotRuntimeFailure> failure) {
    std::lock_guard lock(g_status_lock);
    g_status = failure ? GodotRuntimeStatus{GodotRuntimeState::unavailable, failure}
                       : GodotRuntimeStatus{GodotRuntimeState::ready, std::nullopt};
}

}  // namespace zembrook

// The codecs of the records runtime_status.hpp declares.
namespace zembrook {
ZEMBROOK_RECORD_CODEC(GodotRuntimeStatus);
}  // namespace zembrook
