#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/agent_launch_client.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace zembrook {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(AgentLaunchAnswer, PrintsTheAnswerLines) {
    struct Case { std::string_view answer; int status; std::string_view out, err; };
    const Case cases[] = {
        {R"({"ok":true,"game":"/g","made":"created"})", 0, "/g (a new game) is open in the editor.\n", ""},
        {R"({"ok":true,"game":"/g","made":"added","editor":"already_open"})", 0,
         "/g (a Godot project, added to Zembrook) was already open in the editor.\n", ""},
        {R"({"ok":true,"game":"/g","made":5,"editor":true})", 0,
         "/g (a game Zembrook already had) is open in the editor.\n", ""},
        {R"({"ok":true,"game":7})", 0, "", ""},
        {R"({"ok":true,"yourOwnAgent":{"enabled":true,"projectPath":"/p","claudeCodeCommand":"claude mcp add z",)"
         R"("codexCommand":"codex mcp add z","probe":{"ok":false,"detail":"boom"}}})",
         0,
         "Connect your agent (MCP) is on for /p. The MCP line, as Connectors shows it:\n"
         "Claude Code:\nclaude mcp add z\nCodex:\ncodex mcp add z\nThe app ran that line and it failed: boom\n",
         ""},
        {R"({"ok":true,"yourOwnAgent":{"enabled":true,"probe":{"ok":true}}})", 0,
         "Connect your agent (MCP) is on for . The MCP line, as Connectors shows it:\n", ""},
        {R"({"ok":true,"yourOwnAgent":{"enabled":"yes"}})", 0, "Connect your agent (MCP) is off.\n", ""},
        {R"({"ok":true,"game":"/g","yourOwnAgent":{"enabled":false}})", 0,
         "/g (a game Zembrook already had) is open in the editor.\nConnect your agent (MCP) is off.\n", ""},
        {R"({"ok":false})", 1, "", "Zembrook could not do it: \n"},
        {R"({"ok":"true","error":"x"})", 1, "", "Zembrook could not do it: x\n"},
        {R"({"ok":false,"error":"agent_launch_open_game_needs_a_folder"})", 1, "",
         "Zembrook could not do it: agent_launch_open_game_needs_a_folder\n"},
        {R"([true])", 1, "", "Zembrook could not do it: \n"},
    };
    for (const auto& c : cases) {
        auto report = report_agent_launch_answer(c.answer);
        EXPECT_EQ(report.exit_status, c.status) << c.answer;
        EXPECT_EQ(report.out, c.out) << c.answer;
        EXPECT_EQ(report.err, c.err) << c.answer;
    }
}

TEST(AgentLaunchAnswerFolder, IsPerUser) {
    EXPECT_EQ(agent_launch_answer_folder_for("/run/user/1000", "/tmp", 1000), fs::path("/run/user/1000/zembrook-agent-launch"));
    EXPECT_EQ(agent_launch_answer_folder_for(std::nullopt, "/tmp", 1000), fs::path("/tmp/zembrook-agent-launch-1000"));
    EXPECT_EQ(agent_launch_answer_folder_for("relative", "/var/tmp", 7), fs::path("/var/tmp/zembrook-agent-launch-7"));
}

TEST(AgentLaunchAnswerFolder, IsPrivateAndRefusesLinksAndStrangers) {
    test::TempDir dir;
    ASSERT_TRUE(ensure_private_folder(dir / "made"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "made").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    fs::create_directory(dir / "open");
    fs::permissions(dir / "open", fs::perms::all);
    ASSERT_TRUE(ensure_private_folder(dir / "open"));
    ASSERT_EQ(::stat((dir / "open").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    fs::create_directory_symlink(dir / "made", dir / "link");
    EXPECT_EQ(ensure_private_folder(dir / "link").error(), "it is reached through a link or is no folder");
    test::write_file(dir / "file", "");
    EXPECT_EQ(ensure_private_folder(dir / "file").error(), "it is reached through a link or is no folder");

    if (::geteuid() != 0) GTEST_SKIP() << "changing a folder's owner needs root";
    fs::create_directory(dir / "theirs");
    ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(ensure_private_folder(dir / "theirs").error(), "it belongs to another user");
}

TEST(AgentLaunchAnswerFile, AppearsWholeAndIsNeverReplaced) {
    test::TempDir dir;
    ASSERT_TRUE(write_agent_launch_answer(dir / "a.json", R"({"ok":true})"));
    EXPECT_EQ(test::read_file(dir / "a.json"), R"({"ok":true})");
    EXPECT_EQ(write_agent_launch_answer(dir / "a.json", "{}").error(), "agent_launch_answer_exists");
    EXPECT_EQ(test::read_file(dir / "a.json"), R"({"ok":true})");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

// The client against a stand-in messenger: a real child and real files.
class AgentLaunchClient : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kVars) unsetenv(name);
        setenv("ZEMBROOK_FAKE_MESSENGER_RECORD", (dir / "messenger-args").c_str(), 1);
        options.messenger = test::fakes_dir() + "/agent-launch-messenger";
        options.answer_folder = dir / "answers";
        fs::create_directory(options.answer_folder);
    }
    void TearDown() override {
        for (const char* name : kVars) unsetenv(name);
    }
    std::optional<AgentLaunchReport> run(std::vector<std::string> args) {
        args.insert(args.begin(), "zembrook-desktop");
        return run_agent_launch_client(args, "/work/here", options);
    }
    std::vector<std::string> messenger_args() {
        std::string text = test::read_file(dir / "messenger-args");
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    static constexpr const char* kVars[] = {"ZEMBROOK_FAKE_MESSENGER_RECORD", "ZEMBROOK_FAKE_MESSENGER_ANSWER",
                                            "ZEMBROOK_FAKE_MESSENGER_DELAY", "ZEMBROOK_FAKE_MESSENGER_EXIT"};
    test::TempDir dir;
    AgentLaunchClientOptions options;
};

TEST_F(AgentLaunchClient, PrintsTheAnswerAndRemovesItsFile) {
    setenv("ZEMBROOK_FAKE_MESSENGER_ANSWER", R"({"ok":true,"game":"/g","made":"created"})", 1);
    auto report = run({"--open-game", "g", "--2d"});
    ASSERT_TRUE(report);
    EXPECT_EQ(report->exit_status, 0);
    EXPECT_EQ(report->out, "/g (a new game) is open in the editor.\n");
    EXPECT_EQ(report->err, "");

    auto args = messenger_args();
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 4),
              (std::vector<std::string>{"--open-game", "g", "--2d", "--answer-to"}));
    fs::path answer = args[4];
    EXPECT_EQ(answer.parent_path(), options.answer_folder);
    EXPECT_TRUE(answer.filename().string().starts_with(std::to_string(::getpid()) + "-"));
    EXPECT_EQ(answer.extension(), ".json");
    EXPECT_FALSE(fs::exists(answer));
}

TEST_F(AgentLaunchClient, ReportsFailures) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string messenger;  // a program of its own, when set
        std::string err;        // expected standard error (a prefix when it ends with "...")
    };
    const Case cases[] = {
        {{{"ZEMBROOK_FAKE_MESSENGER_EXIT", "3"}}, "", "Zembrook ended before it answered (exit status: 3).\n"},
        {{}, "", "Zembrook did not answer within 15 minutes. Its log is stderr.log in its app data folder.\n"},
        {{{"ZEMBROOK_FAKE_MESSENGER_ANSWER", "not json"}}, "", "Zembrook answered something unreadable: ..."},
        {{{"ZEMBROOK_FAKE_MESSENGER_ANSWER", R"({"ok":false})"}}, "", "Zembrook could not do it: \n"},
        {{}, "/nowhere/zembrook-desktop", "Could not start Zembrook: No such file or directory (os error 2)\n"},
    };
    options.answer_timeout = 600ms;
    options.poll_interval = 20ms;
    const AgentLaunchClientOptions base = options;
    for (const auto& c : cases) {
        for (const char* name : kVars) unsetenv(name);
        for (const auto& [name, value] : c.env) setenv(name.c_str(), value.c_str(), 1);
        options = base;
        if (!c.messenger.empty()) options.messenger = c.messenger;
        auto report = run({"--open-game", "g"});
        ASSERT_TRUE(report) << c.err;
        EXPECT_EQ(report->exit_status, 1) << c.err;
        EXPECT_EQ(report->out, "") << c.err;
        if (c.err.ends_with("...")) EXPECT_TRUE(report->err.starts_with(c.err.substr(0, c.err.size() - 3))) << report->err;
        else EXPECT_EQ(report->err, c.err);
    }
}

TEST_F(AgentLaunchClient, WaitsForAnAnswerAfterTheRequestWasHandedOver) {
    // The messenger ends at once with status 0; the answer comes later.
    setenv("ZEMBROOK_FAKE_MESSENGER_ANSWER", R"({"ok":true,"yourOwnAgent":{"enabled":false}})", 1);
    setenv("ZEMBROOK_FAKE_MESSENGER_DELAY", "0.3", 1);
    options.poll_interval = 20ms;
    auto report = run({"--your-own-agent", "off"});
    ASSERT_TRUE(report);
    EXPECT_EQ(report->exit_status, 0) << report->err;
    EXPECT_EQ(report->out, "Connect your agent (MCP) is off.\n");
}

TEST_F(AgentLaunchClient, LeavesNonRequestsAndMessengersAlone) {
    EXPECT_EQ(run({"--2d"}), std::nullopt);
    EXPECT_EQ(run({"--open-game", "g", "--answer-to", "a.json"}), std::nullopt);
    EXPECT_FALSE(fs::exists(dir / "messenger-args"));
}

}  // namespace
}  // namespace zembrook
