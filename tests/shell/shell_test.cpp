// The window shell in a real window under Xvfb, driven through a probe
// program (shell_probe.cpp) and a script run in its page.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <regex>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

// Last: Xlib's macros (Status, None, True) would clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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
        env["XDG_OPEN_STANDIN_LOG"] = dir.str() + "/opened.txt";
        env["PATH"] = fakes_dir() + ":" + std::getenv("PATH");
        // GTK's and WebKit's one-time allocations are not ours to chase here.
        env["ASAN_OPTIONS"] = "detect_leaks=0";
    }

    // Runs the probe with `script` (a function body) in its page. Once the
    // script's value is written, the page runs `then` (a statement; by
    // default it quits the probe). The script may call `until(check, ms)`,
    // which resolves once the (async) check is true and fails after `ms`
    // (20 s unless given). The probe itself is stopped after `limit`.
    ChildRun run(const std::string& script, const std::string& then = "ipc.invoke('quit', {code: 0});",
                 std::vector<std::string> args = {}, std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::string body = "const ipc = window.__ZEMBROOK_IPC__;\n"
                           "const until = async (check, ms = 20000) => {\n"
                           "  const deadline = Date.now() + ms;\n"
                           "  while (!(await check())) {\n"
                           "    if (Date.now() > deadline) throw new Error('not within ' + ms / 1000 + ' s: ' + check);\n"
                           "    await new Promise((r) => setTimeout(r, 20));\n"
                           "  }\n"
                           "};\n"
                           "document.addEventListener('zembrook-test-probe-written', () => { " + then + " },\n"
                           "                          { once: true });\n"
                           "const result = await (async () => {\n" + script + "\n})();\n"
                           "return result;";
        env["ZEMBROOK_TEST_PAGE_PROBE"] = body;
        return run_child({.program = probe_exe(), .args = std::move(args), .env = env, .timeout = limit});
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

std::string command_output(std::vector<std::string> args) {
    std::string program = args.front();
    args.erase(args.begin());
    return run_child({.program = program, .args = std::move(args), .timeout = std::chrono::seconds(30)}).out;
}

// Whether the page noted `line` (through the probe's "note") at least `times` times.
bool noted(const std::filesystem::path& notes, const std::string& line, int times = 1) {
    auto text = std::filesystem::exists(notes) ? test::read_file(notes) : "";
    int count = 0;
    for (auto at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1))
        count += at == 0 || text[at - 1] == '\n';
    return count >= times;
}

// Waits up to 30 s for the page to note `line`.
bool wait_for_note(const std::filesystem::path& notes, const std::string& line) {
    return wait_until([&] { return noted(notes, line); }, std::chrono::seconds(30));
}

// The probe's main window with every option the shell applies turned from
// its default, as the window manager and the page see it; and the view takes
// no zoom keys: Control with "=" or keypad "+", or with the wheel, pressed
// through the X server as a person's keyboard and mouse would.
TEST(Shell, WindowOptionsReachTheWindowAndTheViewHasNoZoomKeys) {
    Probe probe;
    const auto notes = probe.dir / "notes.txt";
    probe.env["ZEMBROOK_PROBE_WINDOW"] = R"({"maximizable":false,"closable":false,"fullscreen":true})";
    probe.env["ZEMBROOK_PROBE_NOTES"] = notes.string();
    auto running = std::async(std::launch::async, [&] {
        return probe.run(R"JS(
            let keys = 0, wheels = 0;
            addEventListener("keydown", (e) => { if (e.ctrlKey && e.key !== "Control") keys++; });
            addEventListener("wheel", (e) => { if (e.ctrlKey) wheels++; });
            const before = innerWidth;
            await ipc.invoke("note", { text: "listening" });
            await until(() => keys >= 2 && wheels >= 1);
            await ipc.invoke("note", { text: "pressed" });
            // A zoom would show in the layout by the second frame after the keys.
            await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
            return {
                zoomed: innerWidth !== before,
                closable: await ipc.invoke("plugin:window|is_closable"),
                maximizable: await ipc.invoke("plugin:window|is_maximizable"),
                fullscreen: await ipc.invoke("plugin:window|is_fullscreen"),
            };
        )JS");
    });
    ASSERT_TRUE(wait_for_note(notes, "listening"));

    std::smatch found;
    auto tree = command_output({"/usr/bin/xwininfo", "-root", "-tree"});
    ASSERT_TRUE(std::regex_search(tree, found, std::regex(R"re((0x[0-9a-f]+) "Probe")re"))) << tree;
    const std::string id = found[1];
    auto props = command_output({"/usr/bin/xprop", "-id", id, "_NET_WM_STATE", "_MOTIF_WM_HINTS"});
    EXPECT_NE(props.find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << props;
    // The functions hint: all but maximize (0x10) and close (0x20).
    ASSERT_TRUE(std::regex_search(props, found, std::regex(R"(_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (0x[0-9a-f]+), (0x[0-9a-f]+))")))
        << props;
    EXPECT_EQ(std::stoul(found[1].str(), nullptr, 16) & 0x1, 0x1u) << props;
    EXPECT_EQ(std::stoul(found[2].str(), nullptr, 16), 0x31u) << props;

    // The keys and the wheel, again until the page has had them all: a first
    // wheel turn may only set the scroll device's starting point.
    auto info = command_output({"/usr/bin/xwininfo", "-id", id});
    auto number = [&](const std::string& label) {
        auto at = info.find(label);
        return at == std::string::npos ? 0 : std::stoi(info.substr(at + label.size()));
    };
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XTestFakeMotionEvent(display, -1, number("Absolute upper-left X:") + number("Width:") / 2,
                         number("Absolute upper-left Y:") + number("Height:") / 2, 0);
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(30));
    while (!noted(notes, "pressed") && std::chrono::steady_clock::now() < deadline) {
        XTestFakeKeyEvent(display, control, 1, 0);
        for (KeySym key : {XK_equal, XK_KP_Add}) {
            const KeyCode code = XKeysymToKeycode(display, key);
            XTestFakeKeyEvent(display, code, 1, 0);
            XTestFakeKeyEvent(display, code, 0, 0);
        }
        XTestFakeButtonEvent(display, 4, 1, 0);
        XTestFakeButtonEvent(display, 4, 0, 0);
        XTestFakeKeyEvent(display, control, 0, 0);
        XSync(display, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    XCloseDisplay(display);
    auto run = running.get();
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(probe.result(),
              json::parse(R"({"zoomed":false,"closable":false,"maximizable":false,"fullscreen":true})"));
}

// The middle of a top-level window, found by its title, in root coordinates.
std::optional<std::pair<int, int>> window_middle(const std::string& title) {
    auto tree = command_output({"/usr/bin/xwininfo", "-root", "-tree"});
    std::smatch found;
    std::regex line("\"" + title + R"(": \([^)]*\)  (\d+)x(\d+)\+-?\d+\+-?\d+  \+(-?\d+)\+(-?\d+))");
    if (!std::regex_search(tree, found, line)) return std::nullopt;
    return std::pair{std::stoi(found[3]) + std::stoi(found[1]) / 2, std::stoi(found[4]) + std::stoi(found[2]) / 2};
}

// A file dragged from another window onto the probe's page, out again, back
// in and dropped: the page hears the shell's drag events with the file's
// path and the pointer position.
TEST(Shell, FilesDraggedOntoTheWindowReachThePageWithTheirPaths) {
    Probe probe;
    const auto file = probe.dir / "level one.tscn";
    test::write_file(file, "[gd_scene]\n");
    const auto notes = probe.dir / "notes.txt";
    probe.env["ZEMBROOK_PROBE_DRAG_FILE"] = file.string();
    probe.env["ZEMBROOK_PROBE_NOTES"] = notes.string();
    auto running = std::async(std::launch::async, [&] {
        return probe.run(R"JS(
            const heard = [];
            let overs = 0;
            const hear = (name) => (e) => { heard.push({ name, payload: e.payload }); ipc.invoke("note", { text: name }); };
            await ipc.listen("zembrook://drag-enter", hear("enter"));
            await ipc.listen("zembrook://drag-over", (e) => {
                if (e.payload.position && overs++ === 0) ipc.invoke("note", { text: "over" });
            });
            await ipc.listen("zembrook://drag-leave", hear("leave"));
            await ipc.listen("zembrook://drag-drop", hear("drop"));
            for (const kind of ["dragover", "drop"]) document.addEventListener(kind, (e) => e.preventDefault());
            await ipc.invoke("note", { text: "listening" });
            // The whole drag below: four moves of up to 20 s each, then the drop.
            await until(() => heard.some((h) => h.name === "drop"), 100000);
            return { heard, overs: overs > 0 };
        )JS", "ipc.invoke('quit', {code: 0});", {}, std::chrono::seconds(120));
    });
    // Moves the pointer to and fro by a pixel around `at` until the page
    // notes `what` (up to 20 s): the drag's messages go by turns.
    Display* display = nullptr;
    auto wiggle_until = [&](std::pair<int, int> at, const std::string& what, int times) {
        auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(20));
        for (int step = 0; !noted(notes, what, times); ++step) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            XTestFakeMotionEvent(display, -1, at.first + step % 2, at.second, 0);
            XSync(display, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    ASSERT_TRUE(wait_for_note(notes, "listening"));
    auto source = window_middle("Drag source");
    auto target = window_middle("Probe");
    ASSERT_TRUE(source && target) << command_output({"/usr/bin/xwininfo", "-root", "-tree"});

    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XTestFakeMotionEvent(display, -1, source->first, source->second, 0);
    XTestFakeButtonEvent(display, 1, 1, 0);
    for (int dx = 2; dx <= 30; dx += 2) XTestFakeMotionEvent(display, -1, source->first + dx, source->second, 0);
    XSync(display, 0);
    EXPECT_TRUE(wiggle_until(*target, "enter", 1));
    EXPECT_TRUE(wiggle_until(*target, "over", 1));
    EXPECT_TRUE(wiggle_until(*source, "leave", 1));
    EXPECT_TRUE(wiggle_until(*target, "enter", 2));
    XTestFakeButtonEvent(display, 1, 0, 0);
    XSync(display, 0);
    XCloseDisplay(display);

    auto run = running.get();
    ASSERT_TRUE(run.exited) << run.err;
    auto out = probe.result();
    ASSERT_EQ(out["heard"].size(), 4u) << out.dump();
    const char* names[] = {"enter", "leave", "enter", "drop"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(out["heard"][i]["name"], names[i]) << out.dump();
    EXPECT_TRUE(out["overs"].get<bool>());
    EXPECT_EQ(out["heard"][1]["payload"], nullptr);
    for (std::size_t i : {0u, 2u, 3u}) {
        const auto& payload = out["heard"][i]["payload"];
        EXPECT_EQ(payload["paths"], json::array({file.string()})) << payload.dump();
        // The view fills the window: its middle is the pointer's place, give or take the wiggle.
        EXPECT_NEAR(payload["position"]["x"].get<int>(), 320, 2) << payload.dump();
        EXPECT_NEAR(payload["position"]["y"].get<int>(), 240, 2) << payload.dump();
    }
}

}  // namespace
}  // namespace zembrook::test
