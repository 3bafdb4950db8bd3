#pragma once
// What an agent-launch request asks of the program's games: open (or make)
// the game in a folder, and switch "Connect your agent (MCP)" on or off.
//
// Least form: opening games and the agent connection are not in this build
// yet. The folder is checked as a picked folder would be (it must be made
// canonical, be read without following a link, and be a folder), and then
// the request is refused with "agent_launch_open_game_unavailable" (or
// "agent_launch_your_own_agent_unavailable"), so the asking agent gets a
// plain answer at once instead of waiting.

#include <filesystem>
#include <optional>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "ipc/app_state.hpp"

namespace zembrook::projects {

struct AgentLaunchWork {
    std::optional<std::filesystem::path> open_game;
    bool two_d = false;
    std::optional<bool> your_own_agent;  // on, off, or not asked
};

// The answer's members besides "ok" (game, made, editor, yourOwnAgent), or
// the failure's code text.
Result<codec::Json> carry_out_agent_launch(AppState& state, const AgentLaunchWork& work);

// A picked folder: its canonical path. Errors "selected_folder_unavailable:",
// "selected_folder_metadata_failed:" (each with the system's text) and
// "selected_folder_is_not_directory".
Result<std::filesystem::path> read_selected_folder(const std::filesystem::path& folder);

}  // namespace zembrook::projects
