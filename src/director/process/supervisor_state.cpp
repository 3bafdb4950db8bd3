#include "director/process/supervisor_state.hpp"

#include <cstdio>
#include <limits>

#include "director/process/coordinator_group.hpp"

namespace zembrook::director {
namespace {

std::optional<std::string> lapse_locked(const TurnLease& lease, const SupervisorState& state) {
    if (!lease.active->load()) return "lease_released";
    if (state.lifecycle != LifecycleState::open) return "lifecycle_closed";
    if (state.epoch != lease.epoch) return "lifecycle_epoch_changed";
    if (!state.bound_account || *state.bound_account != lease.bound_account) return "account_binding_changed";
    return std::nullopt;
}

Result<LifecycleHold> take_hold(const TurnLease& lease, LifecycleHold::Kind kind) {
    auto& state = *lease.state;
    std::lock_guard lock(state.mutex);
    if (lapse_locked(lease, state)) return fail("local_director_cancelled");
    std::uint64_t& count = kind == LifecycleHold::Kind::turn ? state.turn_holds : state.publication_holds;
    if (count == std::numeric_limits<std::uint64_t>::max()) return fail("local_director_lifecycle_count_invalid");
    ++count;
    return LifecycleHold(lease.state, kind);
}

}  // namespace

std::optional<std::string> lease_lapse_reason(const TurnLease& lease) {
    std::lock_guard lock(lease.state->mutex);
    return lapse_locked(lease, *lease.state);
}

std::optional<DirectorFailure> check_turn_lease(const TurnLease& lease, std::uint8_t checkpoint) {
    auto reason = lease_lapse_reason(lease);
    if (!reason) return std::nullopt;
    std::fprintf(stderr, "director_turn_cancelled_by_app:%s\n", reason->c_str());
    DirectorFailure failure = DirectorFailure::from_code("local_director_cancelled");
    failure.checkpoint = checkpoint;
    return failure;
}

void annotate_app_cancellation(std::optional<std::string>& text, const TurnLease& lease) {
    if (!text) return;
    auto& state = *lease.state;
    std::lock_guard lock(state.mutex);
    auto reason = lapse_locked(lease, state);
    if (!reason) return;
    std::optional<std::string> cause;
    if (*reason == "lifecycle_closed") {
        if (state.lifecycle == LifecycleState::exiting) cause = "exit";
        else if (state.closing_cause) cause = state.closing_cause;
        else if (state.lifecycle == LifecycleState::replacing_account) cause = "account_replacement";
    }
    *text += ":app_cancelled_" + *reason;
    if (cause) *text += "_by_" + *cause;
}

LifecycleHold::LifecycleHold(LifecycleHold&& other) noexcept
    : state_(std::move(other.state_)), kind_(other.kind_) {}

LifecycleHold& LifecycleHold::operator=(LifecycleHold&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
        kind_ = other.kind_;
    }
    return *this;
}

void LifecycleHold::release() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        std::uint64_t& count = kind_ == Kind::turn ? state_->turn_holds : state_->publication_holds;
        if (count > 0) --count;
    }
    state_->holds_dropped.notify_all();
    state_.reset();
}

Result<LifecycleHold> take_publication_hold(const TurnLease& lease) { return take_hold(lease, LifecycleHold::Kind::publication); }
Result<LifecycleHold> take_turn_hold(const TurnLease& lease) { return take_hold(lease, LifecycleHold::Kind::turn); }

void register_supervised_session(SupervisorState& state, const SharedCoordinatorChild& child, std::string name) {
    std::lock_guard lock(state.mutex);
    state.sessions[child->pid] = child;
    state.session_names[child->pid] = std::move(name);
}

SharedCoordinatorChild find_supervised_session(SupervisorState& state, pid_t pid) {
    std::lock_guard lock(state.mutex);
    auto it = state.sessions.find(pid);
    return it == state.sessions.end() ? nullptr : it->second;
}

Status settle_supervised_session(SupervisorState& state, pid_t pid) {
    SharedCoordinatorChild child = find_supervised_session(state, pid);
    if (!child) return {};
    TRY_STATUS(stop_coordinator_group(pid, child));
    forget_supervised_session(state, pid);
    return {};
}

void forget_supervised_session(SupervisorState& state, pid_t pid) {
    SharedCoordinatorChild dropped;
    std::lock_guard lock(state.mutex);
    if (auto it = state.sessions.find(pid); it != state.sessions.end()) {
        dropped = std::move(it->second);
        state.sessions.erase(it);
    }
    state.session_names.erase(pid);
}

std::string settle_session_result(SupervisorState& state, pid_t pid, std::string text) {
    if (auto settled = settle_supervised_session(state, pid); !settled) text += ":" + settled.error();
    return text;
}

}  // namespace zembrook::director
