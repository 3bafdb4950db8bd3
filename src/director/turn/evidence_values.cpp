#include "director/turn/evidence_values.hpp"

#include <algorithm>
#include <limits>

#include "director/protocol/text_rules.hpp"

namespace zembrook::director {

namespace {

using codec::Json;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

int standing_rank(std::string_view word) {
    if (word == "stage") return 3;
    if (word == "native") return 2;
    if (word == "inspect") return 1;
    return 0;
}

bool all_chars(std::string_view text, std::size_t max, bool (*allowed)(char)) {
    if (text.empty() || text.size() > max) return false;
    return std::all_of(text.begin(), text.end(), allowed);
}

std::string clean_standing(std::string_view word) {
    const bool ok = all_chars(word, 32, [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
    return ok ? std::string(word) : std::string("unknown");
}

std::string clean_finding(std::string_view code) {
    const bool ok = all_chars(code, 64, [](char c) { return (c >= 'a' && c <= 'z') || c == '.' || c == '_'; });
    return ok ? std::string(code) : std::string("unknown");
}

}  // namespace

std::optional<Json> silence_evidence_value(const CoordinatorSilenceEvidence& e) {
    for (const auto* text : {&e.last_notification_method, &e.active_item_type, &e.active_item_tool,
                             &e.last_item_type, &e.last_item_tool})
        if (*text && !is_evidence_word(**text)) return std::nullopt;
    // The record's own writer leaves out what is not given; its value tree
    // keeps the keys in byte order.
    return codec::to_json(e);
}

Result<Json> asks_evidence_value(const CoordinatorAsksEvidence& evidence) {
    // Every member has a JSON form, so writing cannot fail today; the
    // signature keeps room for a refusal.
    return codec::to_json(evidence);
}

std::optional<Json> snapshot_silence_evidence(const CoordinatorTurnLiveState& state, std::uint64_t now_ms) {
    const std::uint64_t elapsed = now_ms > state.at_ms ? now_ms - state.at_ms : 0;
    CoordinatorSilenceEvidence advanced = state.silence;
    for (auto* member : {&advanced.silent_for_ms, &advanced.active_item_age_ms, &advanced.ask_open_for_ms})
        if (*member) *member = saturating_add(**member, elapsed);
    return silence_evidence_value(advanced);
}

Json turn_end_properties(std::string_view own_ai, const TurnLiveSummary* summary, bool has_replies) {
    Json out = Json::Object{};
    out["ownAi"] = Json(own_ai);
    if (!summary) return out;
    if (summary->asks) out["asks"] = *summary->asks;
    if (summary->agents_given) {
        out["subagents"] = Json(summary->subagents_started);
        out["backgroundTasks"] = Json(summary->subagents_background);
    }
    if (summary->connector_tool_calls) out["connectorToolCalls"] = codec::to_json(*summary->connector_tool_calls);
    if (summary->thread_outcome) {
        out["thread"] = Json(*summary->thread_outcome);
        out["contextLost"] = Json(has_replies && *summary->thread_outcome != "resumed");
    }
    return out;
}

std::optional<std::string> standing_moved(std::string_view before, std::string_view after) {
    const int rank = standing_rank(before);
    if (rank == 0 || rank <= standing_rank(after)) return std::nullopt;
    return clean_standing(before) + "_to_" + clean_standing(after);
}

std::optional<std::string> blocking_finding(std::string_view after_standing,
                                            const std::vector<InspectionFinding>& after_findings) {
    for (const auto& finding : after_findings)
        if (finding.severity > 1) return finding.code;
    if (after_standing == "native") return std::string("stage.metadata_absent");
    return std::nullopt;
}

std::optional<std::string> findings_added(const std::vector<std::string>& before,
                                          const std::vector<std::string>& after) {
    std::vector<std::string> added;
    for (const auto& code : after)
        if (std::find(before.begin(), before.end(), code) == before.end()) added.push_back(clean_finding(code));
    if (added.empty()) return std::nullopt;
    std::sort(added.begin(), added.end());
    added.erase(std::unique(added.begin(), added.end()), added.end());
    std::string joined;
    for (const auto& code : added) {
        if (!joined.empty()) joined += ',';
        joined += code;
    }
    return joined;
}

}  // namespace zembrook::director
