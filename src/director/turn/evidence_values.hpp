#pragma once
// The checked JSON forms of the coordinator's evidence, and what a turn's end
// reports from its live state. Every object built here keeps its keys in
// byte order (a `codec::Json` object does).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "director/protocol/coordinator_evidence.hpp"
#include "director/turn/live_state.hpp"

namespace zembrook::director {

// The silence evidence as an object of its given keys, values unchanged; none
// when one of its five texts is not an evidence word (1 to 80 bytes of ASCII
// letters, digits, "-", ".", "/" and "_").
std::optional<codec::Json> silence_evidence_value(const CoordinatorSilenceEvidence& evidence);

// The asks evidence as an object: the six counts and tool names always,
// `longestWaitMs` and `unansweredAtEnd` only when given.
Result<codec::Json> asks_evidence_value(const CoordinatorAsksEvidence& evidence);

// The live state's silence evidence advanced from its `atMs` to `now_ms`
// (the silence, the active item's age and the open ask's time grow by the
// elapsed time, saturating), as its checked value.
std::optional<codec::Json> snapshot_silence_evidence(const CoordinatorTurnLiveState& state, std::uint64_t now_ms);

// What a turn's end reports: `ownAi` always; the rest only from the live
// state's cleaned summary, so telemetry gets only its narrow forms (checked
// asks, at most 32 connectors, a known thread word). `has_replies`: the chat
// already held an assistant message.
codec::Json turn_end_properties(std::string_view own_ai, const TurnLiveSummary* summary, bool has_replies);

// "<before>_to_<after>" when the project's standing got worse during the
// turn ("stage" 3, "native" 2, "inspect" 1, anything else 0); else none.
std::optional<std::string> standing_moved(std::string_view before, std::string_view after);

struct InspectionFinding {
    std::string code;
    std::uint32_t severity = 0;  // above 1 blocks
};

// The first blocking finding of the inspection after the turn; with none and
// an after standing of "native", "stage.metadata_absent".
std::optional<std::string> blocking_finding(std::string_view after_standing,
                                            const std::vector<InspectionFinding>& after_findings);

// The finding codes new after the turn, cleaned, sorted, without repeats,
// joined by ","; none when nothing is new.
std::optional<std::string> findings_added(const std::vector<std::string>& before,
                                          const std::vector<std::string>& after);

}  // namespace zembrook::director
