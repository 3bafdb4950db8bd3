#pragma once
// The director supervisor's state as a turn sees it, in its least form
// today: the coordinator lifecycle (state, epoch, bound account, closing
// cause, the two hold counts), the session registry of running coordinators
// and their names. The list of children still to be reaped is the process
// runner's reaping queue. Granting leases and changing the lifecycle belong
// to the supervisor, which is not built yet; tests and the driver set the
// members directly.
//
// A turn's lease is checked at fixed points, its failures annotated with why
// the program cancelled it, and its holds counted so the supervisor can wait
// for in-flight work before it closes the lifecycle.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "director/process/coordinator_child.hpp"
#include "director/turn/director_failure.hpp"

namespace zembrook::director {

enum class LifecycleState : std::uint8_t { open = 1, replacing_account = 2, exiting = 3, closed = 4 };

struct SupervisorState {
    std::mutex mutex;
    std::condition_variable holds_dropped;
    // Under `mutex`:
    LifecycleState lifecycle = LifecycleState::open;
    std::uint64_t epoch = 0;
    std::optional<std::string> bound_account;
    std::optional<std::string> closing_cause;  // "no_grant", "binding_changed", ... "exit"
    std::uint64_t turn_holds = 0;
    std::uint64_t publication_holds = 0;
    std::map<pid_t, SharedCoordinatorChild> sessions;
    std::map<pid_t, std::string> session_names;
};

using SharedSupervisorState = std::shared_ptr<SupervisorState>;

struct TurnLease {
    std::string bound_account;
    SharedSupervisorState state;
    std::uint64_t epoch = 0;
    std::shared_ptr<std::atomic<bool>> active = std::make_shared<std::atomic<bool>>(true);
};

// "lease_released", "lifecycle_closed", "lifecycle_epoch_changed",
// "account_binding_changed", or none while the lease holds.
std::optional<std::string> lease_lapse_reason(const TurnLease& lease);

// None while the lease holds; else logs "director_turn_cancelled_by_app:<reason>"
// and answers "local_director_cancelled" with the checkpoint.
std::optional<DirectorFailure> check_turn_lease(const TurnLease& lease, std::uint8_t checkpoint);

// "<text>:app_cancelled_<reason>[_by_<cause>]" when the lease no longer holds.
void annotate_app_cancellation(std::optional<std::string>& text, const TurnLease& lease);

class LifecycleHold {
public:
    enum class Kind : std::uint8_t { turn, publication };
    LifecycleHold() = default;
    LifecycleHold(SharedSupervisorState state, Kind kind) : state_(std::move(state)), kind_(kind) {}
    LifecycleHold(LifecycleHold&& other) noexcept;
    LifecycleHold& operator=(LifecycleHold&& other) noexcept;
    ~LifecycleHold() { release(); }
    // Idempotent: an inactive hold is left alone.
    void release();
    bool active() const { return state_ != nullptr; }

private:
    SharedSupervisorState state_;
    Kind kind_ = Kind::turn;
};

// Errors: "local_director_cancelled", "local_director_lifecycle_count_invalid".
Result<LifecycleHold> take_publication_hold(const TurnLease& lease);
Result<LifecycleHold> take_turn_hold(const TurnLease& lease);

void register_supervised_session(SupervisorState& state, const SharedCoordinatorChild& child, std::string name);
// Stops the registered coordinator's group, then forgets it; on failure it
// stays registered for a later try. A pid never registered succeeds.
Status settle_supervised_session(SupervisorState& state, pid_t pid);
void forget_supervised_session(SupervisorState& state, pid_t pid);
SharedCoordinatorChild find_supervised_session(SupervisorState& state, pid_t pid);
// The text unchanged when settling succeeds, else "<text>:<error>".
std::string settle_session_result(SupervisorState& state, pid_t pid, std::string text);

}  // namespace zembrook::director
