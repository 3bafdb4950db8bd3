#include "runtime/godot_runtime.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>

#include "runtime/pinned_godot.hpp"
#include "telemetry/desktop_events.hpp"
#include "telemetry/event_properties.hpp"

namespace zembrook {
namespace {

struct StateSlot {
    std::mutex mutex;  // guards state
    GodotRuntimeState state;
};

StateSlot& state_slot() {
    static StateSlot slot;
    return slot;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    for (auto word : words)
        if (text.find(word) != std::string_view::npos) return true;
    return false;
}

}  // namespace

std::string_view classify_godot_failure(std::string_view error) {
    if (auto number = os_error_number(error)) {
        switch (*number) {
            case 5: case 32: case 33: return "access_denied";
            case 2: case 3: return "missing";
            case 225: case 226: return "quarantined";
            default: break;
        }
    }
    std::string lower(error);
    for (auto& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (contains_any(lower, {"_file_missing", "not_found"})) return "missing";
    if (contains_any(lower, {"inventory_changed", "sha256_mismatch", "bytes_mismatch", "identity_mismatch",
                             "identity_changed"}))
        return "hash_mismatch";
    if (contains_any(lower, {"timed_out", "timeout"})) return "timed_out";
    if (contains_any(lower, {"exited", "exit_"})) return "exited";
    if (contains_any(lower, {"access_denied", "permission"})) return "access_denied";
    return "other";
}

codec::Json godot_failure_properties(std::string_view error) {
    codec::Json properties = codec::Json::Object{};
    properties["godotReason"] = std::string(classify_godot_failure(error));
    // The telemetry rule for reason texts, which keeps no path.
    const codec::Json sanitised = reason_event_properties(error);
    if (const codec::Json* reason = sanitised.find("reason"); reason != nullptr) properties["godotError"] = *reason;
    if (auto number = os_error_number(error)) properties["godotOsError"] = *number;
    return properties;
}

GodotRuntimeState godot_runtime_state() {
    auto& slot = state_slot();
    std::lock_guard lock(slot.mutex);
    return slot.state;
}

void record_godot_runtime_state(const Status& outcome) {
    auto& slot = state_slot();
    std::lock_guard lock(slot.mutex);
    if (outcome) slot.state = {"ready", std::nullopt};
    else slot.state = {"unavailable", std::string(classify_godot_failure(outcome.error()))};
}

Status prove_pinned_godot(const std::filesystem::path& resources_folder, const std::filesystem::path& data_folder) {
    auto godot = resolve_pinned_godot_with_lock(resources_folder, {}, data_folder);
    if (!godot) return fail(godot.error());
    return {};
}

GodotRuntimeState repair_pinned_godot(const std::filesystem::path& resources_folder,
                                      const std::filesystem::path& data_folder,
                                      const std::filesystem::path& db_path) {
    auto started = std::chrono::steady_clock::now();
    Status outcome = prove_pinned_godot(resources_folder, data_folder);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    record_godot_runtime_state(outcome);
    if (!outcome) std::fprintf(stderr, "godot_repair_failed:%s\n", outcome.error().c_str());
    GodotRuntimeState state = godot_runtime_state();

    codec::Json properties = outcome ? codec::Json(codec::Json::Object{}) : godot_failure_properties(outcome.error());
    properties["godot"] = state.state;
    properties["godotMs"] = static_cast<std::int64_t>(ms);
    properties["from"] = std::string("repair");
    track_desktop_event(db_path, "desktop.runtime_warm", properties);
    return state;
}

}  // namespace zembrook
