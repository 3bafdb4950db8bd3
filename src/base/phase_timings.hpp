#pragma once
// Timing printout for work made of named phases, written only when the work
// was slow.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zembrook {

struct PhaseTimings {
    std::chrono::steady_clock::time_point start;
    std::vector<std::pair<std::string, std::uint64_t>> phases;  // name, milliseconds
};

// When at least `threshold_ms` passed since the start, writes one line to
// standard error: "<label>:total=<ms>ms:<name>=<ms>,<name>=<ms>...".
void log_slow_phase_timings(const PhaseTimings& timings, std::string_view label, std::uint64_t threshold_ms);

// The line log_slow_phase_timings writes at `now` (line feed included), or
// nothing below the threshold.
std::optional<std::string> slow_phase_timings_line(const PhaseTimings& timings, std::string_view label,
                                                   std::uint64_t threshold_ms,
                                                   std::chrono::steady_clock::time_point now);

}  // namespace zembrook
