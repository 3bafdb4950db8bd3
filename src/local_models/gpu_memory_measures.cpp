#include "local_models/gpu_memory_measures.hpp"

#include "base/own_files.hpp"

namespace zembrook::local_models {

std::vector<GodotPlayMeasure> read_godot_measures(const std::filesystem::path& file) {
    auto bytes = read_own_file(file, kGodotMeasuresFileLimit);
    if (!bytes || !*bytes) return {};
    auto measures = codec::read<GodotMeasures>(**bytes);
    if (!measures) return {};
    return std::move(measures->projects);
}

}  // namespace zembrook::local_models

// The codecs of the records gpu_memory_measures.hpp declares.
namespace zembrook::local_models {
ZEMBROOK_RECORD_CODEC(GodotPlayMeasure);
ZEMBROOK_RECORD_CODEC(GodotMeasures);
}  // namespace zembrook::local_models
