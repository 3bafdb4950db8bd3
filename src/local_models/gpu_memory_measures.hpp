#pragma once
// The GPU memory that plays of Godot projects used on this machine, as an
// outside producer records them in "godot-gpu-memory.json" in the
// "local-models" folder. The local models read it to leave Godot its share
// of GPU memory, and hand the measures to the page in the resources answer.
// Nothing in the program writes the file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.hpp"

namespace zembrook::local_models {

// One play's measure.
struct GodotPlayMeasure {
    std::string project_root;  // compared with the current project's root
    std::string project_name;
    std::uint64_t peak_bytes = 0;
    std::uint64_t editor_bytes = 0;
    std::uint64_t game_bytes = 0;
    std::optional<std::string> gpu_id;
    std::uint64_t measured_at_ms = 0;
    std::uint32_t samples = 0;
    friend bool operator==(const GodotPlayMeasure&, const GodotPlayMeasure&) = default;
};
ZEMBROOK_RECORD(GodotPlayMeasure,
    required<&R::project_root>("projectRoot"),
    required<&R::project_name>("projectName"),
    required<&R::peak_bytes>("peakBytes"),
    required<&R::editor_bytes>("editorBytes"),
    required<&R::game_bytes>("gameBytes"),
    optional_null<&R::gpu_id>("gpuId"),
    required<&R::measured_at_ms>("measuredAtMs"),
    required<&R::samples>("samples"));
ZEMBROOK_RECORD_IN_SOURCE(GodotPlayMeasure);

struct GodotMeasures {
    std::vector<GodotPlayMeasure> projects;  // in any order
};
ZEMBROOK_RECORD(GodotMeasures, required<&R::projects>("projects"));
ZEMBROOK_RECORD_IN_SOURCE(GodotMeasures);

inline constexpr std::string_view kGodotMeasuresFile = "godot-gpu-memory.json";
// The file is small (one entry per measured project); a larger one is not read.
inline constexpr std::size_t kGodotMeasuresFileLimit = 4 * 1024 * 1024;

// The measures in the file; empty when it is missing, cannot be read, is
// larger than the limit or does not decode (the error is dropped: the
// reserve is then "not measured").
std::vector<GodotPlayMeasure> read_godot_measures(const std::filesystem::path& file);

}  // namespace zembrook::local_models
