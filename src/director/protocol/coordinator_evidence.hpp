#pragma once
// What the coordinator reports about a turn besides its stream: the silence
// evidence (in a stall, in the failure line and in the live state), the asks
// and sub-agent counts, the turn live state file it keeps in
// "director-turn-live-v1", and the failure line that ends its error stream.
//
// Every record here is closed: an unknown key, a key given twice, a missing
// required key or null in a defaulted key refuses it whole.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/record.hpp"
#include "director/failure_codes.hpp"

namespace zembrook::director {

// What the coordinator last heard from the agent and what was in progress.
// The five texts are machine words; they are checked (`silence_evidence_value`)
// before they go anywhere.
struct CoordinatorSilenceEvidence {
    std::optional<std::uint64_t> notification_count;
    std::optional<std::uint64_t> silent_for_ms;
    std::optional<std::string> last_notification_method;
    std::optional<std::uint64_t> provider_requests;
    std::optional<std::string> active_item_type;
    std::optional<std::string> active_item_tool;
    std::optional<std::uint64_t> active_item_age_ms;
    std::optional<std::string> last_item_type;
    std::optional<std::string> last_item_tool;
    std::optional<std::uint64_t> ask_open_for_ms;
    std::optional<std::uint64_t> suspended_ms;
    std::optional<std::uint64_t> prompt_read_tokens;
    std::optional<std::uint64_t> prompt_total_tokens;
};
ZEMBROOK_STRICT_RECORD(CoordinatorSilenceEvidence,
    optional_omit<&R::notification_count>("notificationCount"),
    optional_omit<&R::silent_for_ms>("silentForMs"),
    optional_omit<&R::last_notification_method>("lastNotificationMethod"),
    optional_omit<&R::provider_requests>("providerRequests"),
    optional_omit<&R::active_item_type>("activeItemType"),
    optional_omit<&R::active_item_tool>("activeItemTool"),
    optional_omit<&R::active_item_age_ms>("activeItemAgeMs"),
    optional_omit<&R::last_item_type>("lastItemType"),
    optional_omit<&R::last_item_tool>("lastItemTool"),
    optional_omit<&R::ask_open_for_ms>("askOpenForMs"),
    optional_omit<&R::suspended_ms>("suspendedMs"),
    optional_omit<&R::prompt_read_tokens>("promptReadTokens"),
    optional_omit<&R::prompt_total_tokens>("promptTotalTokens"));

// Questions and permission requests the agent put to the person in a turn.
struct CoordinatorAsksEvidence {
    std::uint64_t shown = 0;
    std::uint64_t permissions = 0;
    std::uint64_t questions = 0;
    std::vector<std::string> permission_tools;
    std::uint64_t always_allowed = 0;
    std::uint64_t most_waiting = 0;
    std::optional<std::uint64_t> longest_wait_ms;
    std::optional<std::uint64_t> unanswered_at_end;
};
ZEMBROOK_STRICT_RECORD(CoordinatorAsksEvidence,
    required<&R::shown>("shown"),
    required<&R::permissions>("permissions"),
    required<&R::questions>("questions"),
    required<&R::permission_tools>("permissionTools"),
    defaulted<&R::always_allowed>("alwaysAllowed"),
    required<&R::most_waiting>("mostWaiting"),
    optional_omit<&R::longest_wait_ms>("longestWaitMs"),
    optional_omit<&R::unanswered_at_end>("unansweredAtEnd"));

// Sub-agents of the turn so far.
struct CoordinatorAgentsEvidence {
    std::uint32_t started = 0;
    std::uint32_t background = 0;
};
ZEMBROOK_STRICT_RECORD(CoordinatorAgentsEvidence,
    required<&R::started>("started"),
    required<&R::background>("background"));

// The coordinator's live account of a running turn. The program never writes
// it; readers take only narrow forms of its texts.
struct CoordinatorTurnLiveState {
    std::uint64_t at_ms = 0;
    bool settled = false;
    std::optional<std::string> engine;
    std::optional<std::string> thread;
    CoordinatorSilenceEvidence silence;
    std::optional<CoordinatorAsksEvidence> asks;
    std::optional<CoordinatorAgentsEvidence> agents;
    // A connector named twice keeps its later count.
    std::optional<std::map<std::string, std::uint32_t>> connector_tool_calls;
    std::optional<std::string> asking_agent;
    std::optional<std::uint32_t> running_agents;
    std::optional<std::string> thread_resume_code;
    std::optional<std::string> thread_save_code;
};
ZEMBROOK_STRICT_RECORD(CoordinatorTurnLiveState,
    required<&R::at_ms>("atMs"),
    defaulted<&R::settled>("settled"),
    optional_omit<&R::engine>("engine"),
    optional_omit<&R::thread>("thread"),
    required<&R::silence>("silence"),
    optional_omit<&R::asks>("asks"),
    optional_omit<&R::agents>("agents"),
    optional_omit<&R::connector_tool_calls>("connectorToolCalls"),
    optional_omit<&R::asking_agent>("askingAgent"),
    optional_omit<&R::running_agents>("runningAgents"),
    optional_omit<&R::thread_resume_code>("threadResumeCode"),
    optional_omit<&R::thread_save_code>("threadSaveCode"));

// The line with which a coordinator that fails in an orderly way ends its
// standard error. It travels on standard error, never on standard output,
// where it would break the envelope stream.
struct CoordinatorFailureEnvelope {
    CoordinatorFailureEvent event = CoordinatorFailureEvent::local_desktop_director_turn_failed;
    DirectorFailureCode code = DirectorFailureCode::unavailable;
    CoordinatorLifecycleDisposition lifecycle_disposition = CoordinatorLifecycleDisposition::preserve;
    std::optional<std::string> diagnostic_code;
    std::optional<std::string> phase;
    std::optional<std::string> retry_at_utc;
    std::optional<std::string> refusal_text;
    std::optional<CoordinatorSilenceEvidence> silence;
};
ZEMBROOK_STRICT_RECORD(CoordinatorFailureEnvelope,
    required<&R::event>("event"),
    required<&R::code>("code"),
    required<&R::lifecycle_disposition>("lifecycleDisposition"),
    optional_omit<&R::diagnostic_code>("diagnosticCode"),
    optional_omit<&R::phase>("phase"),
    optional_omit<&R::retry_at_utc>("retryAtUtc"),
    optional_omit<&R::refusal_text>("refusalText"),
    optional_omit<&R::silence>("silence"));

// The turn live state of a whole file's text, or the reader's error.
Result<CoordinatorTurnLiveState> decode_turn_live_state(std::string_view text);
// The failure line (without its line feed), or the reader's error.
Result<CoordinatorFailureEnvelope> decode_coordinator_failure(std::string_view line);

}  // namespace zembrook::director
