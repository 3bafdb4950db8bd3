#include "app/agent_launch_args.hpp"

#include "base/utf8.hpp"

namespace zembrook {
namespace {

std::optional<std::string> clean_value(std::string_view value) {
    value = trim_whitespace(value);
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::optional<AgentLaunchArgs> parse_agent_launch_args(std::span<const std::string> args,
                                                       const std::filesystem::path& working_folder) {
    if (args.size() <= 1) return std::nullopt;
    AgentLaunchArgs parsed;
    bool request = false;
    auto note_error = [&](std::string code) {
        if (!parsed.error) parsed.error = std::move(code);
    };

    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::string_view name = arg;
        std::optional<std::string_view> inline_value;
        if (arg.starts_with("--")) {
            std::size_t eq = arg.find('=');
            if (eq != std::string_view::npos && eq >= 2) {
                name = arg.substr(0, eq);
                inline_value = arg.substr(eq + 1);
            }
        }
        if (name == "--2d") {
            parsed.two_d = true;
            continue;
        }
        if (name != "--open-game" && name != "--answer-to" && name != "--your-own-agent") continue;

        std::optional<std::string> value;
        if (inline_value) {
            value = clean_value(*inline_value);
        } else if (i + 1 < args.size() && !std::string_view(args[i + 1]).starts_with("--")) {
            value = clean_value(args[++i]);
        }

        if (name == "--open-game") {
            request = true;
            if (value) parsed.open_game = working_folder / *value;
            else note_error("agent_launch_open_game_needs_a_folder");
        } else if (name == "--answer-to") {
            if (value) parsed.answer_file = working_folder / *value;
            else note_error("agent_launch_answer_to_needs_a_file");
        } else {
            request = true;
            std::string choice = value ? ascii_lower(*value) : std::string();
            if (choice == "on") parsed.your_own_agent = YourOwnAgent::on;
            else if (choice == "off") parsed.your_own_agent = YourOwnAgent::off;
            else note_error("agent_launch_your_own_agent_is_on_or_off");
        }
    }
    if (!request) return std::nullopt;
    return parsed;
}

}  // namespace zembrook
