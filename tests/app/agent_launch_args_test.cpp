#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/agent_launch_args.hpp"

namespace zembrook {
namespace {

TEST(AgentLaunchArgs, ParsesRequestsAndKeepsTheFirstError) {
    const std::filesystem::path cwd = "/work/here";
    struct Case {
        std::vector<std::string> args;  // after the program name
        std::optional<AgentLaunchArgs> parsed;
    };
    auto request = [](auto&&... setters) {
        AgentLaunchArgs a;
        (setters(a), ...);
        return std::optional<AgentLaunchArgs>(a);
    };
    auto game = [](std::string p) { return [p](AgentLaunchArgs& a) { a.open_game = p; }; };
    auto answer = [](std::string p) { return [p](AgentLaunchArgs& a) { a.answer_file = p; }; };
    auto error = [](std::string e) { return [e](AgentLaunchArgs& a) { a.error = e; }; };
    auto two_d = [](AgentLaunchArgs& a) { a.two_d = true; };
    auto agent = [](YourOwnAgent c) { return [c](AgentLaunchArgs& a) { a.your_own_agent = c; }; };

    const Case cases[] = {
        {{}, std::nullopt},
        {{"--answer-to", "f.json"}, std::nullopt},
        {{"--2d"}, std::nullopt},
        {{"--remove-from-path"}, std::nullopt},
        {{"--open-game", "g"}, request(game("/work/here/g"))},
        {{"--open-game", "/abs/g"}, request(game("/abs/g"))},
        {{"--open-game", " \"My Game\" "}, request(game("/work/here/My Game"))},
        {{"--open-game=g", "--2d=ignored"}, request(game("/work/here/g"), two_d)},
        {{"--open-game", "a", "--open-game", "b"}, request(game("/work/here/b"))},
        {{"--open-game="}, request(error("agent_launch_open_game_needs_a_folder"))},
        {{"--open-game", "--2d"}, request(error("agent_launch_open_game_needs_a_folder"), two_d)},
        {{"--open-game"}, request(error("agent_launch_open_game_needs_a_folder"))},
        {{"--open-game", "\"\""}, request(error("agent_launch_open_game_needs_a_folder"))},
        {{"--answer-to", "a.json", "--open-game", "g"}, request(answer("/work/here/a.json"), game("/work/here/g"))},
        {{"--answer-to", "--open-game", "g"},
         request(error("agent_launch_answer_to_needs_a_file"), game("/work/here/g"))},
        {{"--your-own-agent", "OFF"}, request(agent(YourOwnAgent::off))},
        {{"--your-own-agent=On"}, request(agent(YourOwnAgent::on))},
        {{"--your-own-agent", "maybe"}, request(error("agent_launch_your_own_agent_is_on_or_off"))},
        {{"--your-own-agent", "on", "--your-own-agent"},
         request(agent(YourOwnAgent::on), error("agent_launch_your_own_agent_is_on_or_off"))},
        {{"--open-game=", "--your-own-agent", "maybe"}, request(error("agent_launch_open_game_needs_a_folder"))},
        {{"x", "--open-game", "g", "--remove-from-path"}, request(game("/work/here/g"))},
        // "--open-game" written with an equals sign but no leading dashes is
        // just another argument.
        {{"open-game=g"}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"zembrook-desktop"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const auto& a : c.args) shown += "[" + a + "]";
        EXPECT_EQ(parse_agent_launch_args(args, cwd), c.parsed) << shown;
    }
}

TEST(AgentLaunchArgs, EmptyWorkingFolderLeavesValuesAsGiven) {
    std::vector<std::string> args = {"zembrook-desktop", "--open-game", "g"};
    auto parsed = parse_agent_launch_args(args, "");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->open_game, std::filesystem::path("g"));
}

}  // namespace
}  // namespace zembrook
