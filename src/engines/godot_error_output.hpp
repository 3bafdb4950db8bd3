#pragma once
// Godot reports load and parse problems only as text on standard error.
// This reader turns that text into leftovers (file, optional line, message)
// and reads the markers the Godot 3 conversion's sweep script prints
// ("ZEMBROOK_SWEEP_FILE ", "ZEMBROOK_SWEEP_FAILED ", "ZEMBROOK_SWEEP_DONE").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/godot3_conversion_record.hpp"

namespace zembrook::engines {

struct ResLocation {
    std::string file;
    std::optional<std::uint32_t> line;
    friend bool operator==(const ResLocation&, const ResLocation&) = default;
};

struct FoundLeftover {
    Godot3Leftover leftover;
    bool located = false;  // file and line come from the engine's own location
};

struct GodotErrorOutput {
    std::vector<FoundLeftover> leftovers;
    std::vector<std::string> failed_files;  // "res://" paths, in printed order
    bool done = false;
};

GodotErrorOutput parse_godot_error_output(std::string_view stderr_text);

// The first "res://" location in the text, or none.
std::optional<ResLocation> parse_res_location(std::string_view text);

}  // namespace zembrook::engines
