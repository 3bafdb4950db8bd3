#pragma once
// The failure line with which a coordinator that fails in an orderly way
// ends its standard error: recognising it, and turning it into the turn's
// failure after checking what the line may carry.

#include <optional>
#include <string>
#include <string_view>

#include "director/turn/director_failure.hpp"

namespace zembrook::director {

inline constexpr std::string_view kAfterCoordinatorPhase = "after_coordinator";

// A line (without its line feed) that is at most 1 MiB, holds no carriage
// return, is valid UTF-8, reads whole as one JSON value, and is an object
// whose `event` is "local_desktop_director_turn_failed". Loose: the strict
// reading comes in `failure_from_line`.
bool is_coordinator_failure_line(std::string_view line);

struct FailureLineReading {
    DirectorFailure failure;
    // Set when the line was refused: the outcome word the failure carries as
    // its diagnostic ("unparseable_envelope", "close_disposition_unexpected_code",
    // "diagnostic_invalid", "retry_at_invalid"); the caller describes the
    // output under it.
    std::optional<std::string> rejection;
};

// Reads a failure line strictly and checks it: the refusal text (a Claude
// Code access refusal turns a Claude Code code into the plan code), the
// disposition ("close" only with the unavailable code), the diagnostic code
// with its phase (both or neither), the retry time (usage limits only, the
// 24-character UTC form) and the silence evidence (kept when it passes its
// check, also on a refused retry time; dropped otherwise).
FailureLineReading failure_from_line(std::string_view line);

// The unavailable failure the engine makes itself for an outcome word.
DirectorFailure unavailable_failure(std::string_view word);

}  // namespace zembrook::director
