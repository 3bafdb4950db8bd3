// The window shell in a real window under Xvfb, driven through a probe
// program (shell_probe.cpp) and a script run in its page.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace zembrook::test {
namespace {

using nlohmann::json;

std::string probe_exe() { return std::string(std::getenv("ZEMBROOK_BUILD_DIR")) + "/tests/shell/shell_probe"; }

struct Probe {
    TempDir dir{"zembrook-shell"};
    std::map<std::string, std::optional<std::string>> env;

    Probe() {
        env["ZEMBROOK_PROBE_DATA"] = dir.str() + "/data";
        env["ZEMBROOK_PROBE_READY"] = dir.str() + "/ready";
        env["ZEMBROOK_TEST_PROBE_OUT"] = dir.str() + "/probe.json";
        env["ZEMBROOK_TEST_DIALOG_LOG"] = dir.str() + "/dialogs.jsonl";
        env["ZEMBROOK_FAKE_OPEN_LOG"] = dir.str() + "/opened.txt";
        env["PATH"] = fakes_dir() + ":" + std::getenv("PATH");
        // GTK's and WebKit's one-time allocations are not ours to chase here.
        env["ASAN_OPTIONS"] = "detect_leaks=0";
    }

    // Runs the probe with `script` (a function body) in its page. Once the
    // script's value is written, the page runs `then` (a statement; by
    // default it quits the probe). The script may call `until(check)`, which
    // resolves once the (async) check is true and fails after 20 s.
    ChildRun run(const std::string& script, const std::string& then = "ipc.invoke('quit', {code: 0});",
                 std::vector<std::string> args = {}) {
        std::string body = "const ipc = window.__ZEMBROOK_IPC__;\n"
                           "const until = async (check) => {\n"
                           "  const deadline = Date.now() + 20000;\n"
                           "  while (!(await check())) {\n"
                           "    if (Date.now() > deadline) throw new Error('not within 20 s: ' + check);\n"
                           "    await new Promise((r) => setTimeout(r, 20));\n"
                           "  }\n"
                           "};\n"
                           "document.addEventListener('zembrook-test-probe-written', () => { " + then + " },\n"
                           "                          { once: true });\n"
                           "const result = await (async () => {\n" + script + "\n})();\n"
                           "return result;";
        env["ZEMBROOK_TEST_PAGE_PROBE"] = body;
        return run_child({.program = probe_exe(), .args = std::move(args), .env = env,
                          .timeout = std::chrono::seconds(60)});
    }

    json result() const {
        auto j = json::parse(read_file(dir / "probe.json"));
        EXPECT_TRUE(j.at("ok").get<bool>()) << j.dump();
        return j.at("value");
    }
};

TEST(Shell, CommandsRepliesAndEventsCrossTheIpc) {
    Probe probe;
    auto run = probe.run(R"JS(
        const out = {};
        out.echo = await ipc.invoke("echo", { a: 1, s: "é\u2028" });
        out.fail = await ipc.invoke("fail").catch((e) => e);
        out.late = await ipc.invoke("late");
        out.drop = await ipc.invoke("drop").catch((e) => e);
        out.missing = await ipc.invoke("nope").catch((e) => e);
        out.version = await ipc.invoke("plugin:app|version");
        out.title = await ipc.invoke("plugin:window|title");
        out.refused = await ipc.invoke("plugin:window|set_title", { title: "x" }).catch((e) => e);
        out.deepLink = await ipc.invoke("plugin:deep-link|get_current").catch((e) => e);
        const heard = [];
        const stop = await ipc.listen("probe:event", (e) => heard.push(e.payload));
        // A second listener hears every event at the moment the first
        // would, so what it has heard says when to look.
        const witness = [];
        await ipc.listen("probe:event", (e) => witness.push(e.payload));
        await ipc.invoke("emit", { event: "probe:event", payload: { n: 1 } });
        await until(() => witness.length >= 1);
        stop();
        await ipc.invoke("emit", { event: "probe:event", payload: { n: 2 } });
        await until(() => witness.length >= 2);
        out.heard = heard;
        out.witness = witness;
        const res = await fetch("/missing.txt");
        out.fetch = { status: res.status, cors: res.headers.get("access-control-allow-origin"),
                      type: res.headers.get("content-type") };
        return out;
    )JS");
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.err;
    auto out = probe.result();
    EXPECT_EQ(out["echo"], json::parse(R"({"args":{"a":1,"s":"é\u2028"},"window":"main"})"));
    EXPECT_EQ(out["fail"], "probe_failed: as asked");
    EXPECT_EQ(out["late"], "late");
    EXPECT_TRUE(out["drop"].get<std::string>().starts_with("command_unanswered:")) << out["drop"];
    EXPECT_EQ(out["missing"], "Command nope not found");
    EXPECT_EQ(out["version"], "1.2.3");
    EXPECT_EQ(out["title"], "Probe");
    EXPECT_EQ(out["refused"], "Command plugin:window|set_title not allowed by ACL");
    EXPECT_EQ(out["deepLink"], "Command plugin:deep-link|get_current not allowed by ACL");
    EXPECT_EQ(out["heard"], json::parse(R"([{"n":1}])"));
    EXPECT_EQ(out["witness"], json::parse(R"([{"n":1},{"n":2}])"));
    EXPECT_EQ(out["fetch"], json::parse(R"({"status":404,"cors":"zembrook-app://localhost","type":"text/plain"})"));
}

// The message the bridge posts, read once by the shell: what it answers for
// each form of message, sent raw through the page's side of the bridge.
TEST(Shell, EachMessageFormGetsItsAnswer) {
    Probe probe;
    auto run = probe.run(R"JS(
        const texts = [
            'not json',
            '[1]',
            '{"id":1001}',
            '{"id":1002,"cmd":7}',
            '{"id":1003,"cmd":"echo"}',
            '{"id":1004,"cmd":"echo","args":null}',
            '{"id":1005,"cmd":"echo","args":[1,"x",{"b":2,"a":1.5}]}',
            '{"id":1.5,"cmd":"nope"}',
            '{"id":-3,"cmd":"nope","cmd":"echo"}',
            '{"id":1006,"cmd":"plugin:app|version","args":"ignored"}',
        ];
        const replies = [];
        for (const text of texts) {
            const got = new Promise((r) =>
                document.addEventListener("zembrook-ipc-reply", (e) => r(e.detail), { once: true }));
            document.dispatchEvent(new CustomEvent("zembrook-ipc-call", { detail: text }));
            replies.push(JSON.parse(await got));
        }
        return replies;
    )JS");
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.err;
    auto replies = probe.result();
    const json expected = json::parse(R"([
        {"id":null,"ok":false,"error":"ipc_message_invalid:not a JSON object"},
        {"id":null,"ok":false,"error":"ipc_message_invalid:not a JSON object"},
        {"id":1001,"ok":false,"error":"ipc_message_invalid:no command name"},
        {"id":1002,"ok":false,"error":"ipc_message_invalid:no command name"},
        {"id":1003,"ok":true,"value":{"args":{},"window":"main"}},
        {"id":1004,"ok":true,"value":{"args":{},"window":"main"}},
        {"id":1005,"ok":true,"value":{"args":[1,"x",{"a":1.5,"b":2}],"window":"main"}},
        {"id":null,"ok":false,"error":"Command nope not found"},
        {"id":-3,"ok":true,"value":{"args":{},"window":"main"}},
        {"id":1006,"ok":true,"value":"1.2.3"}
    ])");
    ASSERT_EQ(replies.size(), expected.size()) << replies.dump();
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(replies[i], expected[i]) << i;
}

TEST(Shell, AFrameOfAnotherOriginGetsNoCommandSurface) {
    Probe probe;
    auto run = probe.run(R"JS(
        let echoed = false;
        document.addEventListener("zembrook-ipc-reply", (e) => { if (JSON.parse(e.detail).id === 99) echoed = true; });
        const message = new Promise((r) => window.addEventListener("message", (e) => r(e.data), { once: true }));
        const frame = document.createElement("iframe");
        frame.src = "probe-other://elsewhere/frame.html";
        document.body.appendChild(frame);
        const report = JSON.parse(await message);
        // The frame tried its call before it posted the report; an answer to
        // that call would come before the answer to this later one.
        await ipc.invoke("echo", {});
        report.echoed = echoed;
        return report;
    )JS");
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(probe.result(),
              json::parse(R"({"ipc":"undefined","handler":"undefined","parentDocument":"blocked","echoed":false})"));
}

// A one-page web server on 127.0.0.1, for pages the main window must not show.
class LoopbackPage {
public:
    LoopbackPage() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        listen(fd_, 8);
        thread_ = std::thread([this] {
            for (;;) {
                int c = accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                char buf[4096];
                (void)read(c, buf, sizeof buf);
                const char reply[] = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n"
                                     "Connection: close\r\n\r\nhello";
                (void)write(c, reply, sizeof reply - 1);
                ::close(c);
            }
        });
    }
    ~LoopbackPage() {
        shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST(Shell, OtherOriginsOpenInTheBrowserAndTheWindowStays) {
    Probe probe;
    LoopbackPage page;
    std::string url = "http://127.0.0.1:" + std::to_string(page.port()) + "/elsewhere";
    // The refused navigation ends in a second finished load of the page that
    // stays; the page reports where it is after that.
    auto run = probe.run("location.href = '" + url + "';\n"
                         "await until(async () => (await ipc.invoke('finished_loads')) >= 2);\n"
                         "return location.href;");
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(probe.result(), "zembrook-app://localhost/index.html");
    auto opened = probe.dir / "opened.txt";
    EXPECT_TRUE(wait_until([&] { return std::filesystem::exists(opened); }, std::chrono::seconds(20)));
    EXPECT_EQ(read_file(opened), url + "\n");
}

TEST(Shell, CloseCanBeHeldBackAndTheLastWindowEndsTheRun) {
    Probe probe;
    probe.env["ZEMBROOK_PROBE_PREVENT_CLOSE"] = "1";
    // The first close is held back; the second, sent once the probe's value
    // is written, ends the run.
    auto run = probe.run(R"JS(
        await ipc.invoke("plugin:window|close");
        return "closing";
    )JS", "ipc.invoke('plugin:window|close');");
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("run_event: close_requested main prevented\n"
                           "run_event: close_requested main\n"
                           "run_event: destroyed main\n"
                           "run_event: exit_requested\n"
                           "run_event: exit\n"),
              std::string::npos)
        << run.out;
}

TEST(Shell, ExitCarriesItsCode) {
    Probe probe;
    auto run = probe.run("return 1;", "ipc.invoke('quit', {code: 3});");
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_NE(run.out.find("run_event: exit_requested code=3\nrun_event: exit\n"), std::string::npos) << run.out;
}

TEST(Shell, AnExitTheHandlerDefersEndsWhenItSaysSo) {
    Probe probe;
    probe.env["ZEMBROOK_PROBE_DEFER_EXIT"] = "1";
    auto run = probe.run("setTimeout(() => ipc.invoke('quit', {code: 3}), 100); return 1;", "");
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_NE(run.out.find("run_event: exit_requested code=3\nrun_event: exit\nloop answered during the exit\n"),
              std::string::npos)
        << run.out;
}

TEST(Shell, ASecondLaunchHandsItsArgumentsToTheFirst) {
    Probe first;
    first.env["ZEMBROOK_PROBE_QUIT_ON_SECOND"] = "1";
    auto running = std::async(std::launch::async, [&] {
        return run_child({.program = probe_exe(), .args = {"zembrook://start/1"}, .env = first.env});
    });
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(first.dir / "ready"); }, std::chrono::seconds(30)));
    TempDir cwd("zembrook-second");
    Probe second_env;
    auto second = run_child({.program = probe_exe(), .args = {"zembrook://open/x", "--flag"}, .env = second_env.env,
                             .cwd = cwd.str()});
    EXPECT_TRUE(second.exited);
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(second.out.find("page_load"), std::string::npos) << second.out;
    auto run = running.get();
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find(R"(setup: links=["zembrook://start/1"])"), std::string::npos) << run.out;
    json expected{{"args", {probe_exe(), "zembrook://open/x", "--flag"}}, {"cwd", cwd.str()}};
    EXPECT_NE(run.out.find("second_launch: " + expected.dump()), std::string::npos) << run.out;
}

TEST(Shell, MessageDialogsAnswerWithTheButtonPressed) {
    Probe probe;
    probe.env["ZEMBROOK_TEST_DIALOG_ANSWER"] = "Second";
    auto run = probe.run(R"JS(
        return [await ipc.invoke("ask"), await ipc.invoke("ask", { blocking: true })];
    )JS");
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(probe.result(), json::parse("[1,1]"));
    auto log = read_file(probe.dir / "dialogs.jsonl");
    std::string line = R"({"buttons":["First","Second","Third"],"message":"Pick one","title":"Probe question"})";
    EXPECT_EQ(log, line + "\n" + line + "\n");
}

TEST(Shell, LocalStorageSurvivesARestart) {
    Probe probe;
    auto first = probe.run("localStorage.setItem('zembrook-theme', 'light'); return 'set';");
    ASSERT_TRUE(first.exited) << first.err;
    auto second = probe.run("return localStorage.getItem('zembrook-theme');");
    ASSERT_TRUE(second.exited) << second.err;
    EXPECT_EQ(probe.result(), "light");
}

}  // namespace
}  // namespace zembrook::test
