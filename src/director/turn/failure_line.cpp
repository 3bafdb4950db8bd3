#include "director/turn/failure_line.hpp"

#include <array>

#include "base/utf8.hpp"
#include "director/claude_code/refusal_classifier.hpp"
#include "director/protocol/coordinator_evidence.hpp"
#include "director/protocol/text_rules.hpp"
#include "director/turn/evidence_values.hpp"

namespace zembrook::director {

namespace {

constexpr std::string_view kFailureEvent = "local_desktop_director_turn_failed";
constexpr std::string_view kClaudeCodePrefix = "local_director_claude_code_";

constexpr std::array<std::string_view, 9> kPhases = {
    "stopping",         "completed",           "starting_turn",         "binding_thread",
    "validating_input", "starting_app_server", "awaiting_completion", "fetching_instructions",
    "checking_asset_workflow"};

bool is_phase(std::string_view word) {
    for (auto phase : kPhases)
        if (phase == word) return true;
    return false;
}

// "YYYY-MM-DDTHH:MM:SS.mmmZ": only the places of digits and separators.
bool is_retry_time(std::string_view text) {
    constexpr std::string_view kLayout = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (text.size() != kLayout.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (kLayout[i] == 'd') {
            if (text[i] < '0' || text[i] > '9') return false;
        } else if (text[i] != kLayout[i]) {
            return false;
        }
    }
    return true;
}

FailureLineReading rejected(std::string_view word) { return {unavailable_failure(word), std::string(word)}; }

bool valid_utf8(std::string_view text) { return utf8_lossy(text) == text; }

}  // namespace

DirectorFailure unavailable_failure(std::string_view word) {
    DirectorFailure failure = DirectorFailure::from_code(kUnavailableCode);
    failure.diagnostic_code = std::string(word);
    failure.phase = std::string(kAfterCoordinatorPhase);
    return failure;
}

bool is_coordinator_failure_line(std::string_view line) {
    if (line.size() > 1048576 || line.find('\r') != std::string_view::npos) return false;
    if (!valid_utf8(line)) return false;
    auto value = codec::Json::parse(line);
    if (!value) return false;
    const codec::Json* event = value->find("event");
    const std::string* text = event ? event->as_string() : nullptr;
    return text && *text == kFailureEvent;
}

FailureLineReading failure_from_line(std::string_view line) {
    auto envelope = decode_coordinator_failure(line);
    if (!envelope) return rejected("unparseable_envelope");

    std::string_view code = director_failure_code_text(envelope->code);
    if (envelope->refusal_text && classify_claude_refusal(*envelope->refusal_text) && code.starts_with(kClaudeCodePrefix))
        code = director_failure_code_text(DirectorFailureCode::claude_code_plan_required);

    // The silence evidence is checked up front: it stays on a refused retry
    // time, and is dropped alone when it fails its check.
    std::optional<codec::Json> silence;
    if (envelope->silence) silence = silence_evidence_value(*envelope->silence);

    DirectorFailure failure = DirectorFailure::from_code(code);
    if (envelope->lifecycle_disposition == CoordinatorLifecycleDisposition::close) {
        if (code != kUnavailableCode) return rejected("close_disposition_unexpected_code");
        failure.close_requested = true;
    }
    const auto& diagnostic = envelope->diagnostic_code;
    const auto& phase = envelope->phase;
    if (diagnostic || phase) {
        if (!diagnostic || !phase || !is_lower_identifier(*diagnostic) || !is_phase(*phase))
            return rejected("diagnostic_invalid");
        failure.diagnostic_code = *diagnostic;
        failure.phase = *phase;
    }
    if (const auto& retry = envelope->retry_at_utc) {
        if (envelope->code != DirectorFailureCode::usage_limit_reached || !is_retry_time(*retry)) {
            FailureLineReading replaced = rejected("retry_at_invalid");
            replaced.failure.silence_evidence = std::move(silence);
            return replaced;
        }
        failure.retry_at = *retry;
    }
    failure.silence_evidence = std::move(silence);
    return {std::move(failure), std::nullopt};
}

}  // namespace zembrook::director
