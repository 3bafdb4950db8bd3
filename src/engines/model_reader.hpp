#pragma once
// What Godot made of an imported 3D model: the engine runs headless on the
// program's "read_model.gd" (a main-loop script, so none of the game's own
// code runs) from a scratch folder outside the game
// ("<tmp>/zembrook-model-read-<uuid>/", removed whatever the outcome), and
// the JSON it writes there is the answer. Nothing in the game changes.
//
// The engine is the caller's: the one chosen for the game, verified, or the
// program's pinned one.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "process/engine_identity.hpp"

namespace zembrook::engines {

inline constexpr std::size_t kMaxModelAnswerBytes = 8 * 1024 * 1024;

struct ModelReadRequest {
    std::filesystem::path game_folder;
    std::string model_path;  // "res://..."
    std::function<bool()> cancelled;
    std::optional<std::filesystem::path> data_folder;       // for the editor host's environment
    std::optional<std::filesystem::path> resources_folder;  // for the stage assets root
};

// Errors: "model_read_invalid: <path> is not a res:// path in this game.",
// "model_read_scratch_failed:<os>", "model_read_cancelled: ...",
// "model_read_timeout: ...", "model_read_failed: <runner error>",
// "model_read_unanswered: ... What it printed:\n<last 1500 characters>",
// "model_read_invalid: Godot's read of the model is not JSON (<error>).".
Result<codec::Json> run_model_reader(const process::EngineExpectation& engine, const ModelReadRequest& request);

}  // namespace zembrook::engines
