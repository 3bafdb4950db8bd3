#pragma once
// Whether the program's Godot runtime is ready to run games, as the start-up
// warm-up last found it: one status for the process, "pending" until the
// first warm-up ends, then replaced by each warm-up that ends.

#include <optional>

#include "codec/record.hpp"

namespace zembrook {

enum class GodotRuntimeState { pending, ready, unavailable };
ZEMBROOK_ENUM(GodotRuntimeState,
    {GodotRuntimeState::pending, "pending"},
    {GodotRuntimeState::ready, "ready"},
    {GodotRuntimeState::unavailable, "unavailable"});

// Why the runtime is unavailable.
enum class GodotRuntimeFailure { missing, access_denied, quarantined, hash_mismatch, exited, timed_out, closed_during_warm, other };
ZEMBROOK_ENUM(GodotRuntimeFailure,
    {GodotRuntimeFailure::missing, "missing"},
    {GodotRuntimeFailure::access_denied, "access_denied"},
    {GodotRuntimeFailure::quarantined, "quarantined"},
    {GodotRuntimeFailure::hash_mismatch, "hash_mismatch"},
    {GodotRuntimeFailure::exited, "exited"},
    {GodotRuntimeFailure::timed_out, "timed_out"},
    {GodotRuntimeFailure::closed_during_warm, "closed_during_warm"},
    {GodotRuntimeFailure::other, "other"});

// The answer of `godot_runtime_status` and `repair_godot_runtime`.
struct GodotRuntimeStatus {
    GodotRuntimeState state = GodotRuntimeState::pending;
    std::optional<GodotRuntimeFailure> reason;  // only with "unavailable"
    friend bool operator==(const GodotRuntimeStatus&, const GodotRuntimeStatus&) = default;
};
ZEMBROOK_RECORD(GodotRuntimeStatus, required<&R::state>("state"), optional_null<&R::reason>("reason"));
ZEMBROOK_RECORD_IN_SOURCE(GodotRuntimeStatus);

// The process's status (under its own lock).
GodotRuntimeStatus godot_runtime_status();
// A warm-up ended: ready when `failure` is none, else unavailable for it.
void record_godot_runtime_warm_up(std::optional<GodotRuntimeFailure> failure);

}  // namespace zembrook
