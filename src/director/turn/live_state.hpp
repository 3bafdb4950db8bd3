#pragma once
// The turn live file the coordinator keeps in "director-turn-live-v1" while a
// turn runs, and what the program takes from it. Files a child wrote are
// opened without following a link, only as regular files of at most 1 MiB;
// anything else counts as missing. Taking a file removes it whatever it held.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "codec/json.hpp"
#include "director/protocol/coordinator_evidence.hpp"

namespace zembrook::director {

inline constexpr std::size_t kChildFileLimit = 1048576;
inline constexpr std::string_view kTurnLiveFolder = "director-turn-live-v1";

// "<support>/director-turn-live-v1/<id>.json", or none when the id is not a
// plain identity text (1 to 128 ASCII letters, digits, "-", ".", ":", "_").
std::optional<std::filesystem::path> turn_live_file_path(const std::filesystem::path& support_folder,
                                                         std::string_view id);

// The live state in the file, read anew; none when it is missing, not a
// regular file, too large or does not read as a live state.
std::optional<CoordinatorTurnLiveState> read_turn_live_state(const std::filesystem::path& path);

// What the session loop names the turn's phase once the coordinator ended:
// "starting" when it did not look for a live state, "settled" for a settled
// one, "running" otherwise (none, or not settled).
std::string_view turn_live_phase(bool looked, const std::optional<CoordinatorTurnLiveState>& state);
// Sub-agents run while the turn is not settled and 1 to 999 are counted.
bool has_running_agents(const std::optional<CoordinatorTurnLiveState>& state);
// The agent putting a question now: only while not settled and a question
// is open, and only a single-line text of 1 to 256 bytes.
std::optional<std::string> asking_agent(const std::optional<CoordinatorTurnLiveState>& state);

// The cleaned summary of a live state: every text checked against its
// narrow form, the connector counts and asks bounded.
struct TurnLiveSummary {
    CoordinatorSilenceEvidence silence;
    std::optional<std::map<std::string, std::uint32_t>> connector_tool_calls;  // at most 32, each at most 10000
    std::optional<codec::Json> asks;
    std::optional<std::string> engine;          // "codex" or "claude-code"
    std::optional<std::string> thread_outcome;  // "new", "resumed", "resume_failed", "binding_missing"
    std::optional<std::string> thread_resume_code;
    std::optional<std::string> thread_save_code;
    std::uint64_t at_ms = 0;
    bool agents_given = false;
    bool subagents_seen = false;
    std::uint32_t subagents_started = 0;
    std::uint32_t subagents_background = 0;
    bool settled = false;
};

// The one summary of a live state, for the take-over and the sweep alike.
TurnLiveSummary summarize_turn_live_state(const CoordinatorTurnLiveState& state);

// Reads the live file, removes it, and gives its summary; none when it could
// not be read (a second take of the same turn gives none).
std::optional<TurnLiveSummary> take_turn_live_state(const std::filesystem::path& path);

// A Claude Code session's exit-code file ({"code": <signed 64-bit>}), read
// once and removed; none when missing, unreadable or of another form.
std::optional<std::int64_t> take_session_exit_code(const std::filesystem::path& path);

// Milliseconds since 1970-01-01 UTC, saturating; 0 before the epoch.
std::uint64_t unix_time_ms();

}  // namespace zembrook::director
