#pragma once
// Least forms of two services of the play runs. The desktop presence watch
// of game runs does not exist yet, so `current_watched_run_kind` always
// answers "nothing watched" (255). The product events of a run carry the
// surface the application shows; `add_surface_property` adds it to an
// object when a surface name has been set (nothing in the program sets one
// yet, so today it hands events back unchanged).

#include <cstdint>
#include <optional>
#include <string>

#include "codec/json.hpp"

namespace zembrook::play {

// 0 started by pressing Play, 1 started by the program itself, 2 a received
// play; 255 when nothing is watched.
inline constexpr std::uint8_t kNoWatchedRun = 255;
std::uint8_t current_watched_run_kind();

// Process-wide; nullopt clears it.
void set_surface_name(std::optional<std::string> name);
// An object gains "surface" with the name when one is set; any other value
// is given back as it came.
codec::Json add_surface_property(codec::Json value);

}  // namespace zembrook::play
