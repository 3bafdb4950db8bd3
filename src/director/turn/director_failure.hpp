#pragma once
// The one failure value of a director turn. Its code is always a bare code
// (a word the interface, the chat record and telemetry match on, and by which
// the failure's sentence is looked up); the text form with its diagnostic,
// phase and retry time is made only by `format_director_failure_code`.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "codec/json.hpp"
#include "director/failure_codes.hpp"

namespace zembrook::director {

struct DirectorFailure {
    std::string code;
    std::optional<std::string> diagnostic_code;
    std::optional<std::string> phase;
    std::optional<std::string> retry_at;        // "2026-01-02T03:04:05.678Z"
    std::optional<std::string> lifecycle_code;  // added by the supervisor
    std::optional<std::string> close_reason;    // added by the supervisor
    std::optional<codec::Json> silence_evidence;
    bool close_requested = false;
    bool binding_retry = false;
    bool provider_retry = false;
    std::optional<std::uint8_t> checkpoint;  // the lease checkpoint that ended the turn

    // Every optional member absent, every flag clear.
    static DirectorFailure from_code(std::string_view code) { return DirectorFailure{.code = std::string(code)}; }
    static DirectorFailure from_code(DirectorFailureCode code) {
        return from_code(director_failure_code_text(code));
    }
    friend bool operator==(const DirectorFailure&, const DirectorFailure&) = default;
};

inline constexpr std::string_view kUnavailableCode = "local_director_unavailable";

// "<code>", then ";diagnostic=<d>;phase=<p>" when both are set, then
// ";retryAt=<time>" when a retry time is set.
std::string format_director_failure_code(const DirectorFailure& failure);

// Whether a failed turn may be sent once more with a fresh account binding:
// an unavailable failure of a mismatched message binding while awaiting
// completion, before any reply message was written, whose Codex attempts to
// "/responses" were all refused with the integer 403 (and at least one was).
// `attempts` are the Codex summary's attempt objects, as JSON values, so a
// status written 403.0 is not 403.
bool is_binding_retry_eligible(const DirectorFailure& failure, std::uint64_t streamed_messages,
                               std::span<const codec::Json> attempts);

}  // namespace zembrook::director
