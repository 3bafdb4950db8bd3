// The whole-text decoders of the coordinator's records.

#include "codec/record.hpp"
#include "director/protocol/coordinator_envelopes.hpp"
#include "director/protocol/coordinator_evidence.hpp"
#include "director/protocol/coordinator_result.hpp"
#include "base/utf8.hpp"

namespace zembrook::director {

Result<CoordinatorTurnLiveState> decode_turn_live_state(std::string_view text) {
    return codec::read<CoordinatorTurnLiveState>(text, kCoordinatorNestingLevels);
}

Result<CoordinatorFailureEnvelope> decode_coordinator_failure(std::string_view line) {
    return codec::read<CoordinatorFailureEnvelope>(line, kCoordinatorNestingLevels);
}

Result<CoordinatorResult> decode_coordinator_result(std::string_view text) {
    auto result = codec::read<CoordinatorResult>(text, kCoordinatorNestingLevels);
    if (!result) return fail("local_director_response_invalid:" + result.error());
    return result;
}

bool is_complete_result(const CoordinatorResult& result) {
    return result.ok && !trim_whitespace(result.thread_id).empty() && !trim_whitespace(result.assistant_text).empty();
}

}  // namespace zembrook::director
