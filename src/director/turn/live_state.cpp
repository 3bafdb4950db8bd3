#include "director/turn/live_state.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <system_error>

#include "base/own_files.hpp"
#include "director/protocol/text_rules.hpp"
#include "director/turn/evidence_values.hpp"

namespace zembrook::director {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxConnectors = 32;
constexpr std::uint32_t kMaxConnectorCalls = 10000;
constexpr std::size_t kMaxPermissionTools = 8;

// The whole file when it is a regular file of at most 1 MiB reached without
// a link; anything else counts as missing.
std::optional<std::string> read_child_file(const fs::path& path) {
    auto read = read_own_file(path, kChildFileLimit);
    if (!read || !*read) return std::nullopt;
    return std::move(**read);
}

// Removes the entry itself (a link is removed, not followed); a failure is
// of no use to anyone and is ignored.
void remove_entry(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

std::optional<std::string> take_file(const fs::path& path) {
    auto text = read_child_file(path);
    remove_entry(path);
    return text;
}

bool is_connector_name(std::string_view name) {
    if (name.size() < 2) return false;
    return is_snake_word(name, 32);
}

std::optional<std::string> kept_word(const std::optional<std::string>& word,
                                     std::initializer_list<std::string_view> allowed) {
    if (!word) return std::nullopt;
    for (auto candidate : allowed)
        if (*word == candidate) return word;
    return std::nullopt;
}

std::optional<std::string> kept_code(const std::optional<std::string>& code) {
    if (code && is_lower_identifier(*code)) return code;
    return std::nullopt;
}

std::optional<codec::Json> kept_asks(const std::optional<CoordinatorAsksEvidence>& asks) {
    if (!asks) return std::nullopt;
    // Not a sum: three counts near the top of their range would wrap to 0.
    if (asks->shown == 0 && asks->permissions == 0 && asks->questions == 0) return std::nullopt;
    if (asks->permission_tools.size() > kMaxPermissionTools) return std::nullopt;
    for (const auto& tool : asks->permission_tools)
        if (!is_evidence_word(tool)) return std::nullopt;
    auto value = asks_evidence_value(*asks);
    if (!value) return std::nullopt;
    return std::move(*value);
}

}  // namespace

std::optional<fs::path> turn_live_file_path(const fs::path& support_folder, std::string_view id) {
    if (!is_identity_text(id, 128)) return std::nullopt;
    return support_folder / kTurnLiveFolder / (std::string(id) + ".json");
}

std::optional<CoordinatorTurnLiveState> read_turn_live_state(const fs::path& path) {
    auto text = read_child_file(path);
    if (!text) return std::nullopt;
    auto state = decode_turn_live_state(*text);
    if (!state) return std::nullopt;
    return std::move(*state);
}

std::string_view turn_live_phase(bool looked, const std::optional<CoordinatorTurnLiveState>& state) {
    if (!looked) return "starting";
    return state && state->settled ? "settled" : "running";
}

bool has_running_agents(const std::optional<CoordinatorTurnLiveState>& state) {
    if (!state || state->settled || !state->running_agents) return false;
    return *state->running_agents >= 1 && *state->running_agents <= 999;
}

std::optional<std::string> asking_agent(const std::optional<CoordinatorTurnLiveState>& state) {
    if (!state || state->settled || !state->silence.ask_open_for_ms || !state->asking_agent) return std::nullopt;
    const std::string& agent = *state->asking_agent;
    if (agent.empty() || agent.size() > 256 || !is_single_line_text(agent)) return std::nullopt;
    return agent;
}

TurnLiveSummary summarize_turn_live_state(const CoordinatorTurnLiveState& state) {
    TurnLiveSummary summary;
    summary.silence = state.silence;
    if (state.connector_tool_calls) {
        std::map<std::string, std::uint32_t> kept;
        // The map is in ascending name order already.
        for (const auto& [name, count] : *state.connector_tool_calls) {
            if (kept.size() == kMaxConnectors) break;
            if (is_connector_name(name)) kept.emplace(name, std::min(count, kMaxConnectorCalls));
        }
        if (!kept.empty()) summary.connector_tool_calls = std::move(kept);
    }
    summary.asks = kept_asks(state.asks);
    summary.engine = kept_word(state.engine, {"codex", "claude-code"});
    summary.thread_outcome = kept_word(state.thread, {"new", "resumed", "resume_failed", "binding_missing"});
    summary.thread_resume_code = kept_code(state.thread_resume_code);
    summary.thread_save_code = kept_code(state.thread_save_code);
    summary.at_ms = state.at_ms;
    summary.settled = state.settled;
    if (state.agents) {
        summary.agents_given = true;
        summary.subagents_started = state.agents->started;
        summary.subagents_background = state.agents->background;
        summary.subagents_seen = state.agents->started != 0 || state.agents->background != 0;
    }
    return summary;
}

std::optional<TurnLiveSummary> take_turn_live_state(const fs::path& path) {
    auto text = take_file(path);
    if (!text) return std::nullopt;
    auto state = decode_turn_live_state(*text);
    if (!state) return std::nullopt;
    return summarize_turn_live_state(*state);
}

std::optional<std::int64_t> take_session_exit_code(const fs::path& path) {
    auto text = take_file(path);
    if (!text) return std::nullopt;
    auto value = codec::Json::parse(*text);
    if (!value) return std::nullopt;
    const codec::Json* code = value->find("code");
    if (!code || code->is_f64() || !code->is_i64()) return std::nullopt;
    return code->as_i64();
}

std::uint64_t unix_time_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return static_cast<std::uint64_t>(ms);
}

}  // namespace zembrook::director
