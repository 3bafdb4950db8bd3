#pragma once
// The agent-launch request on the command line: agents and scripts ask the
// application to open a game or to switch "Connect your agent (MCP)".
// The client (agent_launch_client.hpp) and the running application both
// read it with this parser.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace zembrook {

enum class YourOwnAgent { not_given, on, off };

struct AgentLaunchArgs {
    std::optional<std::filesystem::path> open_game;    // --open-game, joined to the working folder
    std::optional<std::filesystem::path> answer_file;  // --answer-to, joined to the working folder
    std::optional<std::string> error;                  // the first problem met
    bool two_d = false;                                // --2d
    YourOwnAgent your_own_agent = YourOwnAgent::not_given;

    bool operator==(const AgentLaunchArgs&) const = default;
};

// `args` holds the program name first. Nothing when the arguments carry no
// request (no --open-game and no --your-own-agent option at all). A bad value
// does not refuse the request: it is recorded in `error` and travels with it.
std::optional<AgentLaunchArgs> parse_agent_launch_args(std::span<const std::string> args,
                                                       const std::filesystem::path& working_folder);

}  // namespace zembrook
