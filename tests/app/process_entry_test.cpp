// The early command-line modes, run from the staged install tree exactly as
// callers run the installed program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/agent_connection_modes.hpp"
#include "app/coordinator_mode.hpp"
#include "installer/installer_helper_mode.hpp"
#include "claude_code/sign_in_page_helper.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::test {
namespace {
namespace fs = std::filesystem;

using Env = std::map<std::string, std::optional<std::string>>;

struct StagedRun {
    int status = -1;
    std::string out, err;
};

StagedRun run_staged(const std::vector<std::string>& args, Env env, const std::string& stdin_text = "") {
    // A sign-in page variable inherited from the test's own surroundings
    // would capture every call.
    env.try_emplace("ZEMBROOK_CLAUDE_CODE_SIGN_IN_PAGE", std::nullopt);
    auto child = run_child({.program = staged_exe(), .args = args, .env = env, .stdin_text = stdin_text});
    EXPECT_TRUE(child.exited) << "signal " << child.signal;
    return {child.exit_code, child.out, without_sanitizer_noise(child.err)};
}

std::string data_folder(const TempDir& home) { return home.str() + "/.local/share/com.zembrook.desktop"; }


struct EarlyModeCase {
    std::string name;
    std::vector<std::string> args;
    Env env;
    int status;
    std::string out, err;
};

void expect_cases(const std::vector<EarlyModeCase>& cases) {
    for (const auto& c : cases) {
        StagedRun run = run_staged(c.args, c.env);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
    }
}

Env at_home(const TempDir& home, Env extra = {}) {
    Env env = {{"HOME", home.str()}, {"XDG_DATA_HOME", std::nullopt}};
    for (auto& [k, v] : extra) env[k] = v;
    return env;
}

// Each staged run costs about a second under the sanitizers (the program
// loads the whole window toolkit), so the tables are split to run side by side.
TEST(EarlyModes, InstallerSignInAndPathOptions) {
    TempDir home;
    expect_cases({
        {"installer link", {"--zembrook-installer-link"}, at_home(home), 4, "", ""},
        {"installer link with surplus", {"--zembrook-installer-link", "a", "b", "c"}, at_home(home), 4, "", ""},
        {"installer check without file", {"--zembrook-installer-check"}, at_home(home), 4, "", ""},
        {"sign-in page without address", {},
         at_home(home, {{"ZEMBROOK_CLAUDE_CODE_SIGN_IN_PAGE", home.str() + "/page.txt"}}), 1, "", ""},
        {"remove from path", {"--remove-from-path"}, at_home(home), 0, "", ""},
        {"remove from path ignores more", {"--remove-from-path", "x"}, at_home(home), 0, "", ""},
    });
}

TEST(EarlyModes, RefusalsBeforeTheRuntimeIsProved) {
    TempDir home;
    expect_cases({
        {"mcp with an argument", {"mcp", "extra"}, at_home(home), 2, "", "zembrook mcp takes no arguments; got extra\n"},
        {"mcp with bad UTF-8", {"mcp", "a\xff"}, at_home(home), 2, "",
         "zembrook mcp takes no arguments; got a\xef\xbf\xbd\n"},
        {"mcp without a data folder", {"mcp"}, {{"HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}}, 1, "",
         "zembrook_mcp_unavailable:app_data_folder_unavailable\n"},
        {"remove agent connection without a data folder", {"--remove-agent-connection"},
         {{"HOME", ""}, {"XDG_DATA_HOME", std::nullopt}}, 1, "",
         "agent_connection_not_removed:app_data_folder_unavailable\n"},
    });
}

TEST(EarlyModes, RemovingTheAgentConnectionReportsTheCoordinatorsAnswer) {
    TempDir home;
    expect_cases({
        {"removed", {"--remove-agent-connection"},
         at_home(home, {{"ZEMBROOK_FAKE_COORDINATOR_STDOUT", "  removed it \n\n"}}), 0, "removed it\n", ""},
        {"silent failure", {"--remove-agent-connection"},
         at_home(home, {{"ZEMBROOK_FAKE_COORDINATOR_STDOUT", ""}, {"ZEMBROOK_FAKE_COORDINATOR_EXIT", "1"},
                        {"ZEMBROOK_FAKE_COORDINATOR_STDERR", "ignored\n"}}),
         1, "", "agent_connection_not_removed:agent_connection_remove_failed:exit status: 1\n"},
        {"told failure", {"--remove-agent-connection"},
         at_home(home, {{"ZEMBROOK_FAKE_COORDINATOR_STDOUT", " nope \n"}, {"ZEMBROOK_FAKE_COORDINATOR_EXIT", "3"}}), 1,
         "", "agent_connection_not_removed:nope\n"},
        {"no home", {"--remove-agent-connection"}, {{"HOME", std::nullopt}, {"XDG_DATA_HOME", home.str()}}, 1, "",
         "agent_connection_not_removed:agent_connection_home_unavailable\n"},
    });
}

TEST(EarlyModes, CoordinatorAndMcpReplaceTheProcess) {
    TempDir home;
    expect_cases({
        {"mcp runs the coordinator", {"mcp"}, at_home(home), 1, "",
         "zembrook coordinator stand-in: the external-stage MCP server is not part of this build\n"},
        {"coordinator passes its status through", {"--bundled-coordinator"},
         at_home(home, {{"ZEMBROOK_FAKE_COORDINATOR_EXIT", "7"}, {"ZEMBROOK_FAKE_COORDINATOR_STDOUT", "hi\n"}}), 7,
         "hi\n", ""},
    });
}

TEST(EarlyModes, CoordinatorModeRunsNodeWithTheScriptAndTheArguments) {
    TempDir record;
    StagedRun run = run_staged({"--bundled-coordinator", "a", "b c"},
                         {{"ZEMBROOK_FAKE_COORDINATOR_RECORD", record.str()}, {"ZEMBROOK_PROBE", "kept"}}, "to the coordinator");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(read_file(record / "args.json")), nlohmann::json({"a", "b c"}));
    EXPECT_EQ(nlohmann::json::parse(read_file(record / "env.json"))["ZEMBROOK_PROBE"], "kept");
    EXPECT_EQ(read_file(record / "stdin.txt"), "to the coordinator");
}

TEST(EarlyModes, RemovingTheAgentConnectionNamesHomeAndAgentKit) {
    TempDir home, record;
    // A relative XDG_DATA_HOME is not used: the data folder is under HOME.
    StagedRun run = run_staged({"--remove-agent-connection"},
                         {{"HOME", home.str()}, {"XDG_DATA_HOME", "data"}, {"ZEMBROOK_FAKE_COORDINATOR_RECORD", record.str()}});
    EXPECT_EQ(run.status, 0) << run.err;
    auto args = nlohmann::json::parse(read_file(record / "args.json"));
    EXPECT_EQ(args, nlohmann::json({"--remove-agent-connection", home.str(), data_folder(home) + "/agent-kit"}));
    EXPECT_EQ(read_file(record / "stdin.txt"), "");
    nlohmann::json answer = {{"ok", true}, {"home", home.str()}, {"agentKit", data_folder(home) + "/agent-kit"},
                             {"removed", nlohmann::json::array()}};
    EXPECT_EQ(nlohmann::json::parse(run.out), answer);
}

TEST(EarlyModes, McpRunsTheCoordinatorWithTheStageDescriptor) {
    TempDir xdg, record;
    StagedRun run = run_staged({"mcp"}, {{"XDG_DATA_HOME", xdg.str()}, {"ZEMBROOK_FAKE_COORDINATOR_RECORD", record.str()}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(nlohmann::json::parse(read_file(record / "args.json")), nlohmann::json({"--external-stage-mcp"}));
    auto env = nlohmann::json::parse(read_file(record / "env.json"));
    const std::string data = xdg.str() + "/com.zembrook.desktop";
    EXPECT_EQ(env["ZEMBROOK_MCP_DESCRIPTOR"], data + "/stage-capability-turns-v1/external/authority.json");
    EXPECT_EQ(env["NODE_COMPILE_CACHE"], data + "/node-compile-cache");
}

// Variables that make node load code are not passed to the coordinator: a
// script named in NODE_OPTIONS or found through NODE_PATH never runs.
TEST(EarlyModes, NodeLoadsNoCodeFromTheEnvironmentInAnyCoordinatorMode) {
    TempDir dir;
    write_file(dir / "planted.cjs", "require('fs').writeFileSync(process.env.PLANTED_MARK, 'ran');\n");
    const std::vector<std::vector<std::string>> modes = {{"--bundled-coordinator", "x"}, {"mcp"}, {"--remove-agent-connection"}};
    for (std::size_t i = 0; i < modes.size(); ++i) {
        TempDir record, home;
        const fs::path mark = dir / ("mark-" + std::to_string(i));
        Env env = {{"ZEMBROOK_FAKE_COORDINATOR_RECORD", record.str()},
                   {"HOME", home.str()},
                   {"XDG_DATA_HOME", std::nullopt},
                   {"PLANTED_MARK", mark.string()},
                   {"NODE_OPTIONS", "--require " + (dir / "planted.cjs").string()},
                   {"NODE_PATH", dir.str()},
                   {"NODE_REPL_EXTERNAL_MODULE", (dir / "planted.cjs").string()}};
        run_staged(modes[i], env);
        EXPECT_FALSE(fs::exists(mark)) << modes[i][0];
        auto seen = nlohmann::json::parse(read_file(record / "env.json"));
        for (const char* name : {"NODE_OPTIONS", "NODE_PATH", "NODE_REPL_EXTERNAL_MODULE"})
            EXPECT_FALSE(seen.contains(name)) << modes[i][0] << " " << name;
        EXPECT_EQ(seen["PLANTED_MARK"], mark.string()) << modes[i][0];
    }
}

TEST(EarlyModes, SignInPageHelperWinsOverEveryArgument) {
    TempDir dir;
    const std::string page = dir.str() + "/page.txt";
    StagedRun run = run_staged({"--bundled-coordinator", "x"}, {{"ZEMBROOK_CLAUDE_CODE_SIGN_IN_PAGE", page}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(read_file(page), "--bundled-coordinator");
    EXPECT_FALSE(fs::exists(dir / "page.part"));
}

TEST(EarlyModes, InstallerCheckLeavesItsOutcome) {
    TempDir dir;
    StagedRun run = run_staged({"--zembrook-installer-check", dir.str() + "/result.txt"}, {});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(read_file(dir / "result.txt"), "installer_check_windows_only");
}

// The result file's name comes from the caller: what sits there is written
// only when it is a regular file, never through a link, never waited on.
TEST(EarlyModes, InstallerCheckWritesOnlyARegularFile) {
    TempDir dir;
    const fs::path target = dir / "target.txt";
    write_file(target, "keep me");
    write_file(dir / "longer.txt", "an older and much longer outcome than this one");
    fs::create_symlink(target, dir / "link.txt");
    fs::create_symlink(dir / "absent.txt", dir / "dangling.txt");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    struct Case { std::string name; std::string expected; };
    const Case cases[] = {
        {"longer.txt", "installer_check_windows_only"},
        {"link.txt", ""},
        {"dangling.txt", ""},
        {"pipe", ""},
        {"folder", ""},
    };
    for (const auto& c : cases) {
        StagedRun run = run_staged({"--zembrook-installer-check", (dir / c.name).string()}, {});
        EXPECT_EQ(run.status, 4) << c.name;
        if (!c.expected.empty()) {
            EXPECT_EQ(read_file(dir / c.name), c.expected) << c.name;
        }
    }
    EXPECT_EQ(read_file(target), "keep me");
    EXPECT_FALSE(fs::exists(dir / "absent.txt"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
}

TEST(EarlyModes, OnlyArgumentOneChoosesAMode) {
    using Mode = EarlyModeResult (*)(std::span<const std::string>);
    const Mode modes[] = {run_installer_helper_mode, run_coordinator_mode, run_agent_connection_modes};
    const std::vector<std::vector<std::string>> calls = {
        {"zembrook-desktop"},
        {"zembrook-desktop", "--open-game", ".", "--remove-from-path"},
        {"zembrook-desktop", "x", "--zembrook-installer-link"},
        {"zembrook-desktop", "x", "--bundled-coordinator"},
        {"zembrook-desktop", "--remove-from-path=1"},
        {"zembrook-desktop", "MCP"},
    };
    for (Mode mode : modes)
        for (const auto& call : calls) EXPECT_FALSE(mode(call).handled) << call.back();
}

class SignInPageHelper : public ::testing::Test {
protected:
    void TearDown() override { unsetenv(kSignInPageVariable); }
};

TEST_F(SignInPageHelper, HandsTheAddressOverThroughThePartFile) {
    TempDir dir;
    const fs::path page = dir / "sign-in.url";
    const std::vector<std::string> with_address = {"zembrook-desktop", "https://example.com/sign-in?x=1"};

    unsetenv(kSignInPageVariable);
    EXPECT_FALSE(run_sign_in_page_helper(with_address).handled);

    setenv(kSignInPageVariable, page.c_str(), 1);
    EarlyModeResult result = run_sign_in_page_helper(with_address);
    EXPECT_TRUE(result.handled);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(read_file(page), "https://example.com/sign-in?x=1");
    EXPECT_FALSE(fs::exists(dir / "sign-in.part"));

    // A leftover part file from an earlier attempt makes the hand-off fail.
    write_file(dir / "sign-in.part", "old");
    result = run_sign_in_page_helper(with_address);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(read_file(dir / "sign-in.part"), "old");

    EXPECT_EQ(sign_in_page_part_path("/a/page"), fs::path("/a/page.part"));
    EXPECT_EQ(sign_in_page_part_path("/a/page.tar.gz"), fs::path("/a/page.tar.part"));
}

}  // namespace
}  // namespace zembrook::test
