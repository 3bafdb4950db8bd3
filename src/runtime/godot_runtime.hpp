#pragma once
// Whether the pinned Godot is usable in this process: "ready", or
// "unavailable" with a reason the interface can show, as the last proof of
// the engine found it. The repair command proves the engine again (reusing a
// proof the process already holds) and records the outcome.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/os_error.hpp"
#include "base/result.hpp"
#include "codec/json.hpp"

namespace zembrook {

struct GodotRuntimeState {
    std::string state = "unavailable";  // "ready" or "unavailable"
    std::optional<std::string> reason;  // null when ready
};

// The reason for a failed proof: "missing", "access_denied", "quarantined",
// "hash_mismatch", "exited", "timed_out", "closed_during_warm" or "other",
// from the OS error number the text carries, else from words in the text.
std::string_view classify_godot_failure(std::string_view error);

// {"godotReason", "godotError" (sanitised), "godotOsError" when the text
// carries an OS error number}.
codec::Json godot_failure_properties(std::string_view error);

// The process-wide state; "unavailable" with no reason until a proof ran.
GodotRuntimeState godot_runtime_state();
void record_godot_runtime_state(const Status& outcome);

// Succeeds at once when the process holds a proof of the folder's engine;
// otherwise proves it with the launch cache of `data_folder` and keeps it.
Status prove_pinned_godot(const std::filesystem::path& resources_folder, const std::filesystem::path& data_folder);

// Proves again, records the state, writes "godot_repair_failed:<error>" on
// standard error when it failed, queues "desktop.runtime_warm" (from
// "repair") into the database's outbox and answers the recorded state.
GodotRuntimeState repair_pinned_godot(const std::filesystem::path& resources_folder,
                                      const std::filesystem::path& data_folder,
                                      const std::filesystem::path& db_path);

}  // namespace zembrook
