#pragma once
// The turn result inside the coordinator's result envelope. The response
// reader keeps the envelope's `result` object as compact text; the turn
// driver reads that text as a `CoordinatorResult`, so error positions name
// places in the re-written text, not in the line as received.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "codec/record.hpp"
#include "codec/turn_answers.hpp"

namespace zembrook::director {

// How much of the model's context the conversation uses.
struct ContextUsage {
    std::uint64_t used_tokens = 0;
    std::optional<std::uint64_t> window_tokens;
};
ZEMBROOK_STRICT_RECORD(ContextUsage,
    required<&R::used_tokens>("usedTokens"),
    optional_omit<&R::window_tokens>("windowTokens"));

struct CoordinatorResult {
    bool ok = false;
    std::string thread_id;
    std::string assistant_text;
    std::vector<std::string> assistant_messages;
    std::optional<std::string> session_title;
    std::optional<std::string> change_reach;
    // Free values, handed on or read by their own readers; null reads as
    // not given.
    std::optional<codec::Json> codex_errors;
    std::optional<codec::Json> codex_attempts;
    std::optional<codec::Json> app_server_start;
    std::optional<codec::Json> next_steps;
    std::optional<codec::Json> note;
    std::optional<codec::Json> tip;
    std::optional<codec::Json> launch_step;
    std::optional<codec::Json> play_when_done;
    std::optional<codec::Json> brief;
    std::optional<bool> asset_action_rewritten;
    std::optional<bool> asset_action_dropped;
    std::optional<bool> asset_mode_observed;
    std::optional<std::string> asset_mode;
    std::optional<std::uint64_t> text_stream_reconnects;
    std::optional<ContextUsage> context_usage;
    codec::DirectorProcessProof process_proof;
};
ZEMBROOK_STRICT_RECORD(CoordinatorResult,
    required<&R::ok>("ok"),
    required<&R::thread_id>("threadId"),
    required<&R::assistant_text>("assistantText"),
    defaulted<&R::assistant_messages>("assistantMessages"),
    optional_omit<&R::session_title>("sessionTitle"),
    optional_omit<&R::change_reach>("changeReach"),
    optional_omit<&R::codex_errors>("codexErrors"),
    optional_omit<&R::codex_attempts>("codexAttempts"),
    optional_omit<&R::app_server_start>("appServerStart"),
    optional_omit<&R::next_steps>("nextSteps"),
    optional_omit<&R::note>("note"),
    optional_omit<&R::tip>("tip"),
    optional_omit<&R::launch_step>("launchStep"),
    optional_omit<&R::play_when_done>("playWhenDone"),
    optional_omit<&R::brief>("brief"),
    optional_omit<&R::asset_action_rewritten>("assetActionRewritten"),
    optional_omit<&R::asset_action_dropped>("assetActionDropped"),
    optional_omit<&R::asset_mode_observed>("assetModeObserved"),
    optional_omit<&R::asset_mode>("assetMode"),
    optional_omit<&R::text_stream_reconnects>("textStreamReconnects"),
    optional_omit<&R::context_usage>("contextUsage"),
    required<&R::process_proof>("processProof"));

// The kept result text as a `CoordinatorResult`; a text that does not read is
// "local_director_response_invalid:" and the reader's error.
Result<CoordinatorResult> decode_coordinator_result(std::string_view text);

// Whether the result is complete enough to settle a turn: `ok` is true and
// neither `threadId` nor `assistantText` is blank once trimmed. Both texts
// are checked; a result that lacks either is incomplete.
bool is_complete_result(const CoordinatorResult& result);

}  // namespace zembrook::director
