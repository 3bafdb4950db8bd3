// The Claude Code sign-in against the stand-in agent (tests/fakes/claude),
// with the staged program as the agent's browser and the callback reaching a
// listener on 127.0.0.1 through the relay on ::1.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "claude_code/sign_in.hpp"
#include "codec/record.hpp"
#include "support/child_process.hpp"
#include "support/env_override.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace zembrook::claude_code {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::EnvOverride;

// A stand-in agent's folder, the program's data folder, and the stand-in
// first on PATH.
struct Agent {
    test::TempDir dir{"zembrook-claude"};
    fs::path state = dir / "agent";
    fs::path data = dir / "data";
    EnvOverride env;
    Agent() {
        fs::create_directories(state);
        env.set("FAKE_CLAUDE_DIR", state.string());
        const char* path = std::getenv("PATH");
        env.set("PATH", test::fakes_dir() + "/claude:" + (path ? path : "/usr/bin:/bin"));
    }
    void file(const std::string& name, const std::string& text) const { test::write_file(state / name, text); }
    std::string read(const std::string& name) const { return test::read_file(state / name); }
    bool has_line(const std::string& name, const std::string& line) const {
        std::error_code ec;
        if (!fs::exists(state / name, ec)) return false;
        return ("\n" + read(name)).find("\n" + line + "\n") != std::string::npos;
    }
};

// A one-shot listener on 127.0.0.1 standing for the agent's own callback
// server: it answers the request and then tells the stand-in it was reached.
struct CallbackServer {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::uint16_t port = 0;
    std::string request;
    std::thread thread;
    explicit CallbackServer(fs::path reached) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd, 4);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        thread = std::thread([this, reached] {
            int c = ::accept(fd, nullptr, nullptr);
            if (c < 0) return;
            char buf[512];
            ssize_t n = ::read(c, buf, sizeof buf);
            if (n > 0) request.assign(buf, static_cast<std::size_t>(n));
            std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            (void)::write(c, reply.data(), reply.size());
            ::close(c);
            test::write_file(reached, "");
        });
    }
    ~CallbackServer() {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        thread.join();
    }
};

// The browser's side of the callback: to "localhost" taken as ::1.
std::string call_back_over_ipv6(std::uint16_t port) {
    int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_port = htons(port);
    addr.sin6_addr = in6addr_loopback;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return "connect failed";
    }
    std::string get = "GET /callback?code=c&state=s HTTP/1.1\r\nHost: localhost\r\n\r\n";
    (void)::write(fd, get.data(), get.size());
    std::string got;
    char buf[256];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return got;
}

struct PageRecorder {
    std::mutex lock;
    std::vector<std::string> addresses;
    bool took = true;
    std::function<bool(const std::string&)> hand() {
        return [this](const std::string& a) {
            std::lock_guard guard(lock);
            addresses.push_back(a);
            return took;
        };
    }
    std::size_t count() {
        std::lock_guard guard(lock);
        return addresses.size();
    }
};

TEST(ClaudeCodeSignIn, SignsInThroughTheBrowserHandOffAndTheRelay) {
    Agent agent;
    agent.env.set("ANTHROPIC_API_KEY", "sk-secret");
    agent.env.set("ZEMBROOK_BRIDGE_PORT", "4100");
    agent.env.set("CLAUDE_CODE_ENTRYPOINT", "cli");
    agent.env.set("CLAUDE_CODE_USE_BEDROCK", "1");
    CallbackServer server(agent.state / "callback");
    agent.file("callback-port", std::to_string(server.port));
    // Left from an earlier run: a stale page file and the expired marker.
    test::write_file(agent.data / "claude-code-v1" / "sign-in-page-1-2", "https://old.example/x");
    test::write_file(agent.data / "claude-code-v1" / "sign-in-expired", "");

    PageWatch watch;
    PageRecorder page;
    auto run = std::async(std::launch::async, [&] {
        return run_claude_code_sign_in(agent.data, test::staged_exe(), watch, page.hand());
    });
    ASSERT_TRUE(test::wait_until([&] { return page.count() == 1; }, 30s)) << "no page was handed over";
    EXPECT_EQ(sign_in_page_address(), page.addresses[0]);
    EXPECT_EQ(page.addresses[0], "https://claude.example/oauth/authorize?client_id=fake&redirect_uri=http%3A%2F%2F"
                                 "localhost%3A" + std::to_string(server.port) + "%2Fcallback&state=s");
    EXPECT_NE(call_back_over_ipv6(server.port).find("200 OK"), std::string::npos);

    ASSERT_EQ(run.wait_for(test::scaled(30s)), std::future_status::ready);
    auto status = run.get();
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(codec::write(*status),
              R"({"installed":true,"version":"2.0.14","signedIn":true,"authMethod":"claude.ai","subscription":"max",)"
              R"("email":"person@example.com","models":[],"refusal":null,"chosen":false,)"
              R"("installCommand":"curl -fsSL https://claude.ai/install.sh | bash","installShell":"Terminal",)"
              R"("installGuideUrl":"https://code.claude.com/docs/en/setup"})");
    EXPECT_EQ(watch.done, 1);
    EXPECT_NE(server.request.find("GET /callback?code=c"), std::string::npos);

    const std::string login = "\n" + agent.read("login.env");
    EXPECT_NE(login.find("\nBROWSER=" + test::staged_exe() + "\n"), std::string::npos) << login;
    EXPECT_NE(login.find("ZEMBROOK_CLAUDE_CODE_SIGN_IN_PAGE=" + (agent.data / "claude-code-v1").string() +
                         "/sign-in-page-" + std::to_string(::getpid()) + "-"),
              std::string::npos);
    EXPECT_NE(login.find("\nCLAUDE_CODE_USE_BEDROCK=1\n"), std::string::npos);
    for (const char* dropped : {"ANTHROPIC_API_KEY", "ZEMBROOK_BRIDGE_PORT", "CLAUDE_CODE_ENTRYPOINT"})
        EXPECT_EQ(login.find(std::string("\n") + dropped + "="), std::string::npos) << dropped;
    EXPECT_EQ(agent.read("status.env").find("\nBROWSER="), std::string::npos);

    // Nothing of the hand-off outlives the sign-in; the expired marker went
    // with the good sign-in.
    EXPECT_EQ(sign_in_page_address(), std::nullopt);
    for (const auto& entry : fs::directory_iterator(agent.data / "claude-code-v1"))
        ADD_FAILURE() << "left behind: " << entry.path();
}

TEST(ClaudeCodeSignIn, AFailedOrPagelessLoginAnswersTheAgentsLastLine) {
    struct Case {
        const char* mode;
        const char* answer;
    };
    for (const Case& c : {
             Case{"fail", "claude_code_sign_in_failed:Error: the sign-in service could not be reached"},
             // The http address is removed and ignored: no page, no relay.
             Case{"http-page", "claude_code_sign_in_failed:Waiting for the browser..."},
         }) {
        SCOPED_TRACE(c.mode);
        Agent agent;
        agent.file("login-mode", c.mode);
        PageWatch watch;
        PageRecorder page;
        auto status = run_claude_code_sign_in(agent.data, test::staged_exe(), watch, page.hand());
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error(), c.answer);
        EXPECT_EQ(watch.done, 0);
        EXPECT_EQ(page.count(), 0u);
        EXPECT_TRUE(agent.has_line("calls.log", "auth status"));
    }
}

TEST(ClaudeCodeSignIn, OneAtATimeCancelledOrOutOfTime) {
    Agent agent;
    agent.file("login-mode", "hang");
    PageWatch watch;
    PageRecorder page;
    auto first = std::async(std::launch::async, [&] {
        return run_claude_code_sign_in(agent.data, test::staged_exe(), watch, page.hand());
    });
    ASSERT_TRUE(test::wait_until([&] { return agent.has_line("calls.log", "auth login"); }, 30s));
    PageWatch other;
    auto second = run_claude_code_sign_in(agent.data, test::staged_exe(), other, page.hand());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "claude_code_sign_in_failed:already_running");

    cancel_claude_code_sign_in();
    ASSERT_EQ(first.wait_for(test::scaled(10s)), std::future_status::ready);
    auto cancelled = first.get();
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "claude_code_sign_in_cancelled");
    EXPECT_TRUE(stop_claude_code_sign_in(0ms));  // none runs any more

    PageWatch late;
    auto timed_out = run_claude_code_sign_in(agent.data, test::staged_exe(), late, page.hand(), 1s);
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error(), "claude_code_sign_in_timed_out");
}

TEST(ClaudeCodeSignIn, WithoutTheAgentItIsNotInstalled) {
    test::TempDir dir;
    fs::create_directories(dir / "bin");
    EnvOverride env;
    env.set("PATH", (dir / "bin").string() + ":relative/bin");
    env.set("HOME", dir.str());
    PageWatch watch;
    auto status = run_claude_code_sign_in(dir / "data", "/bin/true", watch, [](const std::string&) { return true; });
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "claude_code_not_installed");

    // The marker counts only as a regular file of its own, not through a link.
    test::write_file(dir / "chosen-target", "");
    fs::create_directories(dir / "data" / "claude-code-v1");
    fs::create_symlink(dir / "chosen-target", dir / "data" / "claude-code-v1" / "chosen");
    EXPECT_EQ(codec::write(not_installed_status(dir / "data")),
              R"({"installed":false,"version":null,"signedIn":null,"authMethod":null,"subscription":null,)"
              R"("email":null,"models":[],"refusal":null,"chosen":false,)"
              R"("installCommand":"curl -fsSL https://claude.ai/install.sh | bash","installShell":"Terminal",)"
              R"("installGuideUrl":"https://code.claude.com/docs/en/setup"})");
}

TEST(ClaudeCodeAgent, FindsTheAgentByItsVersion) {
    struct Case {
        const char* printed;
        std::optional<std::string> version;
    };
    for (const Case& c : {
             Case{"2.0.14 (Claude Code)\n", "2.0.14"},
             Case{"\n  1.2.3\n", "1.2.3"},
             Case{"2.0.14-beta\n", "2.0.14-beta"},
             Case{"Claude Code 2.0.14\n", std::nullopt},
             Case{"2.0\n", std::nullopt},
             Case{"2..1\n", std::nullopt},
             Case{"2.0.x\n", std::nullopt},
         })
        EXPECT_EQ(read_claude_code_version(c.printed), c.version) << c.printed;

    Agent agent;
    agent.file("version", "Claude Code 2.0.14\n");
    EXPECT_EQ(locate_claude_code(claude_code_child_env()), std::nullopt);
    agent.file("version", "2.1.0\n");
    auto found = locate_claude_code(claude_code_child_env());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, fs::path(test::fakes_dir()) / "claude" / "claude");
    EXPECT_EQ(found->version, "2.1.0");
}

TEST(ClaudeCodeAgent, ChildEnvironmentDropsTheProgramsAndSessionsVariables) {
    std::vector<std::string> entries = {
        "PATH=/usr/bin", "anthropic_api_key=x", "ANTHROPIC_BASE_URL=x", "CLAUDECODE=1", "CLAUDE_PID=4",
        "CLAUDE_AGENT_SDK_VERSION=1", "ZEMBROOK_BRIDGE_PORT=1", "CLAUDE_CODE_ENTRYPOINT=cli",
        "CLAUDE_CODE_GIT_BASH_PATH=/bin/bash", "CLAUDE_CODE_USE_VERTEX=1", "CLAUDE_CODE=kept", "=nameless",
        "NOEQUALS", "BAD=\xff", "HOME=/a", "HOME=/b"};
    ChildEnv expected = {{"CLAUDE_CODE", "kept"}, {"CLAUDE_CODE_GIT_BASH_PATH", "/bin/bash"},
                         {"CLAUDE_CODE_USE_VERTEX", "1"}, {"HOME", "/b"}, {"PATH", "/usr/bin"}};
    EXPECT_EQ(claude_code_child_env(entries), expected);
}

TEST(ClaudeCodeAgent, OutputLinesAreCleanedAndShortened) {
    struct Case {
        const char* line;
        std::optional<std::string> cleaned;
    };
    for (const Case& c : {
             Case{"\x1b[32mLogin successful\x1b[0m  ", "Login successful"},
             Case{"working 10%\rworking 100%\r  \r", "working 100%"},
             Case{"\x1b]8;;https://x\x07link\x1b]8;;\x1b\\ done", "link done"},
             Case{"\x1b]0;title\x1bXkept", "Xkept"},
             Case{"  indented\tand tab\x01", "  indented\tand tab"},
             Case{"\x1b[2K\r\x1b", std::nullopt},
         })
        EXPECT_EQ(clean_terminal_line(c.line), c.cleaned) << c.line;
    EXPECT_EQ(shorten_text("  abcdef  ", 6), "abcdef");
    EXPECT_EQ(shorten_text("abcdefg", 6), "abcde\u2026");
    EXPECT_EQ(shorten_text("ééééééé", 3), "éé\u2026");
}

TEST(ClaudeCodeAgent, AuthStatusReadsTheExitAndTheAnswer) {
    struct Case {
        const char* output;
        const char* exit;
        std::string answer;  // "in:<method>|<subscription>|<email>", "out", or the error
    };
    auto describe = [](const Result<ClaudeCodeAuthStatus>& s) -> std::string {
        if (!s) return s.error();
        if (!s->signed_in) return "out";
        return "in:" + s->auth_method.value_or("-") + "|" + s->subscription.value_or("-") + "|" + s->email.value_or("-");
    };
    for (const Case& c : {
             Case{"banner\n{\"authMethod\":\"none\",\"email\":\" \",\"subscriptionType\":\"pro\"}\ntrailer", "0",
                  "in:-|pro|-"},
             Case{"no json at all", "0", "in:-|-|-"},
             Case{"{\"loggedIn\":false,\"email\":\"a@b\"}", "1", "out"},
             Case{"\x1b[31mNot logged in\x1b[0m\n", "1", "claude_code_auth_status_failed:Not logged in"},
             Case{"{\"loggedIn\":\"false\"}", "1", "claude_code_auth_status_failed:{\"loggedIn\":\"false\"}"},
             Case{"", "1", "claude_code_auth_status_failed:exit_1"},
             Case{"{}", "2", "claude_code_auth_status_failed:exit_2"},
         }) {
        Agent agent;
        agent.file("status-output", c.output);
        agent.file("status-exit", c.exit);
        auto fake = fs::path(test::fakes_dir()) / "claude" / "claude";
        EXPECT_EQ(describe(read_claude_code_auth_status(fake, claude_code_child_env(), agent.state)), c.answer)
            << c.output;
    }
    Agent agent;
    auto missing = read_claude_code_auth_status(agent.dir / "no-such-claude", claude_code_child_env(), std::nullopt);
    EXPECT_EQ(describe(missing), "claude_code_auth_status_failed:entity not found");
}

}  // namespace
}  // namespace zembrook::claude_code
