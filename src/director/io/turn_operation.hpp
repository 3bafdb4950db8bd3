#pragma once
// A running turn's operation: its id, and the shared state whose lock and
// cancel flag guard every chat write the turn makes while it runs. Cancelling
// is setting the flag; nothing is signalled.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace zembrook::director {

struct TurnOperationState {
    std::mutex mutex;
    std::atomic<bool> cancelled{false};
};

struct TurnOperationHandle {
    std::string operation_id;
    std::shared_ptr<TurnOperationState> state = std::make_shared<TurnOperationState>();

    bool cancelled() const { return state->cancelled.load(); }
    void cancel() const { state->cancelled.store(true); }
};

}  // namespace zembrook::director
