#include "base/phase_timings.hpp"

#include <cstdio>

#include <fmt/format.h>

namespace zembrook {

std::optional<std::string> slow_phase_timings_line(const PhaseTimings& timings, std::string_view label,
                                                   std::uint64_t threshold_ms,
                                                   std::chrono::steady_clock::time_point now) {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - timings.start).count();
    auto total = static_cast<std::uint64_t>(elapsed < 0 ? 0 : elapsed);
    if (total < threshold_ms) return std::nullopt;
    std::string line = fmt::format("{}:total={}ms:", label, total);
    for (std::size_t i = 0; i < timings.phases.size(); ++i) {
        if (i > 0) line.push_back(',');
        line += fmt::format("{}={}", timings.phases[i].first, timings.phases[i].second);
    }
    line.push_back('\n');
    return line;
}

void log_slow_phase_timings(const PhaseTimings& timings, std::string_view label, std::uint64_t threshold_ms) {
    auto line = slow_phase_timings_line(timings, label, threshold_ms, std::chrono::steady_clock::now());
    if (line) std::fputs(line->c_str(), stderr);
}

}  // namespace zembrook
