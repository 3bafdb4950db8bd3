// The staged program in a real window under Xvfb and a private session bus:
// the window, the page's commands and events, the start-up records and
// marks, a second launch, a clean quit, a run past the first minutes, games
// made through the page's New project dialog, and the start-up failures.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "base/app_version.hpp"
#include "base/hashing.hpp"
#include "bridge_peer.hpp"
#include "engines/zip_fixture.hpp"
#include "state/sqlite.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"
#include "template_origin.hpp"

extern char** environ;

namespace zembrook::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// How long a test waits for a window to come up and answer: seconds alone,
// but the shell's build alone took 27 s when six window tests, Chromium and
// the sanitised suite started together.
constexpr auto kWindowWait = 120s;

// A fresh person: home, data, cache and configuration folders of its own.
struct Person {
    TempDir dir{"zembrook-window"};
    std::map<std::string, std::optional<std::string>> env;

    Person() {
        env["HOME"] = (dir / "home").string();
        env["XDG_DATA_HOME"] = (dir / "home/.local/share").string();
        env["XDG_CACHE_HOME"] = (dir / "home/.cache").string();
        env["XDG_CONFIG_HOME"] = (dir / "home/.config").string();
        env["PATH"] = fakes_dir() + ":" + std::getenv("PATH");
        env["XDG_OPEN_STANDIN_LOG"] = (dir / "opened.txt").string();
        env["ZEMBROOK_TEST_DIALOG_LOG"] = (dir / "dialogs.jsonl").string();
        // GTK's and WebKit's one-time allocations are not ours to chase here.
        env["ASAN_OPTIONS"] = "detect_leaks=0";
        fs::create_directories(dir / "home");
    }
    fs::path data_folder() const { return dir / "home/.local/share/com.zembrook.desktop"; }
    ChildRun run(std::vector<std::string> args = {}) const {
        return run_child({.program = staged_exe(), .args = std::move(args), .env = env, .timeout = 90s});
    }
};

// The program running in the background, its output going to files.
class Running {
public:
    Running(const std::string& program, const std::map<std::string, std::optional<std::string>>& changes,
            const fs::path& folder, std::vector<std::string> args = {})
        : out_(folder / "stdout.txt"), err_(folder / "stderr.txt") {
        std::map<std::string, std::string> vars;
        for (char** e = environ; *e; ++e) {
            std::string entry(*e);
            auto eq = entry.find('=');
            if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        for (const auto& [k, v] : changes) {
            if (v) vars[k] = *v;
            else vars.erase(k);
        }
        std::vector<std::string> env_text;
        for (const auto& [k, v] : vars) env_text.push_back(k + "=" + v);
        pid_ = fork();
        if (pid_ == 0) {
            int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char*> envp;
            for (auto& e : env_text) envp.push_back(e.data());
            envp.push_back(nullptr);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
    }
    ~Running() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // False once the program has ended; its status is kept.
    bool alive() {
        int status = 0;
        if (!status_ && waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        return !status_;
    }
    // Waits for the end; true when it came within `limit`.
    bool wait(std::chrono::milliseconds limit) {
        return wait_until([&] { return !alive(); }, limit);
    }
    void signal(int sig) { kill(pid_, sig); }
    pid_t pid() const { return pid_; }
    int exit_code() const { return status_ && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1; }
    std::string err() const { return fs::exists(err_) ? read_file(err_) : ""; }

private:
    fs::path out_, err_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The page probe's result once the program has written all of it (the
// line ends with a newline).
std::optional<json> probe_result(const fs::path& file) {
    if (!fs::exists(file)) return std::nullopt;
    std::string text = read_file(file);
    if (!text.ends_with('\n')) return std::nullopt;
    return json::parse(text);
}

// The lines of sanitizer reports in standard error; empty when there are none.
std::string sanitizer_reports(const std::string& err) {
    std::string found;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.find("runtime error:") != std::string::npos || line.find("Sanitizer:") != std::string::npos)
            found += line + "\n";
    return found;
}

std::string command_output(std::vector<std::string> args) {
    std::string program = args.front();
    args.erase(args.begin());
    auto run = run_child({.program = program, .args = std::move(args), .timeout = 30s});
    return run.out;
}

// The X window of the program's main window, by its process id.
std::string main_window_id(pid_t pid) {
    auto tree = command_output({"/usr/bin/xwininfo", "-root", "-tree"});
    std::regex line(R"re((0x[0-9a-f]+) "Zembrook")re");
    for (std::sregex_iterator it(tree.begin(), tree.end(), line), end; it != end; ++it) {
        std::string id = (*it)[1];
        auto props = command_output({"/usr/bin/xprop", "-id", id, "_NET_WM_PID"});
        if (props.find("= " + std::to_string(pid)) != std::string::npos) return id;
    }
    return {};
}

// The names of the "startup_phase:" lines, in order.
std::vector<std::string> phase_marks(const std::string& err) {
    std::vector<std::string> names;
    std::regex mark(R"(startup_phase:([a-z_]+):\d+:\d+\n)");
    for (std::sregex_iterator it(err.begin(), err.end(), mark), end; it != end; ++it) names.push_back((*it)[1]);
    return names;
}

bool in_order(const std::vector<std::string>& names, const std::vector<std::string>& expected) {
    std::size_t at = 0;
    for (const auto& name : names)
        if (at < expected.size() && name == expected[at]) ++at;
    return at == expected.size();
}

constexpr const char* kPageProbe = R"JS(
    const ipc = window.__ZEMBROOK_IPC__;
    const out = {};
    out.host = await ipc.invoke("browser_host");
    out.before = await ipc.invoke("chat_sounds_setting");
    await ipc.invoke("set_chat_sounds", { on: false });
    out.after = await ipc.invoke("chat_sounds_setting");
    out.badArgs = await ipc.invoke("set_chat_sounds", { on: "loud" }).catch((e) => e.split(":")[0]);
    out.missing = await ipc.invoke("no_such_command").catch((e) => e);
    const heard = [];
    await ipc.listen("zembrook:probe", (e) => heard.push(e.payload));
    // Events arrive in the order they were sent: once the mark is here, so
    // is the event before it, and any copy of it.
    let marked;
    const mark = new Promise((resolve) => { marked = resolve; });
    await ipc.listen("zembrook:probe-mark", () => marked());
    await ipc.invoke("plugin:event|emit", { event: "zembrook:probe", payload: { n: 1 } });
    await ipc.invoke("plugin:event|emit", { event: "zembrook:probe-mark" });
    await Promise.race([mark, new Promise((_, reject) => setTimeout(() => reject("no events in 20 s"), 20000))]);
    out.heard = heard;
    out.theme = document.documentElement.dataset.theme || document.documentElement.className;
    out.policy = (await fetch("/index.html")).headers.get("content-security-policy");
    out.closable = await ipc.invoke("plugin:window|is_closable");
    out.maximizable = await ipc.invoke("plugin:window|is_maximizable");
    out.pathJoin = await ipc.invoke("plugin:path|join", { paths: ["a", "b"] }).catch((e) => e);
    return out;
)JS";

TEST(Window, StartsServesThePageAndQuitsCleanly) {
    Person person;
    auto env = person.env;
    env["ZEMBROOK_TEST_PAGE_PROBE"] = kPageProbe;
    env["ZEMBROOK_TEST_PROBE_OUT"] = (person.dir / "probe.json").string();
    Running app(staged_exe(), env, person.dir.path());

    std::optional<json> probe;
    ASSERT_TRUE(wait_until([&] { return (probe = probe_result(person.dir / "probe.json")).has_value(); }, kWindowWait))
        << app.err();
    ASSERT_TRUE((*probe)["ok"].get<bool>()) << probe->dump();
    auto out = (*probe)["value"];
    EXPECT_EQ(out["host"], json::parse(R"({"browser":false})"));
    EXPECT_EQ(out["before"], true);
    EXPECT_EQ(out["after"], false);
    EXPECT_EQ(out["missing"], "Command no_such_command not found");
    EXPECT_EQ(out["heard"], json::parse(R"([{"n":1}])"));
    EXPECT_NE(out["policy"].get<std::string>().find("frame-src 'none'"), std::string::npos) << out["policy"];
    EXPECT_EQ(out["closable"], true);
    EXPECT_EQ(out["maximizable"], true);
    // Admitted by the grant table, but not an operation of this shell.
    EXPECT_EQ(out["pathJoin"], "shell_operation_unavailable:plugin:path|join: this operation does not exist on this system");

    // The window as the window manager sees it.
    std::string id = main_window_id(app.pid());
    ASSERT_FALSE(id.empty()) << command_output({"/usr/bin/xwininfo", "-root", "-tree"});
    auto props = command_output({"/usr/bin/xprop", "-id", id, "WM_NAME", "WM_NORMAL_HINTS", "_NET_WM_STATE", "_MOTIF_WM_HINTS"});
    EXPECT_NE(props.find(R"(WM_NAME(STRING) = "Zembrook")"), std::string::npos) << props;
    // Neither full screen nor limited in what the window manager may offer.
    EXPECT_EQ(props.find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << props;
    EXPECT_EQ(props.find("_MOTIF_WM_HINTS("), std::string::npos) << props;
    EXPECT_NE(props.find("program specified minimum size: 620 by 460"), std::string::npos) << props;
    auto info = command_output({"/usr/bin/xwininfo", "-id", id});
    EXPECT_NE(info.find("Width: 1180"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 800"), std::string::npos) << info;

    // The page is drawn: a screen shot holds many colours, not one. The
    // first paint may follow the load by a moment.
    auto shot = (person.dir / "shot.png").string();
    int colours = 0;
    wait_until([&] {
        command_output({"/usr/bin/import", "-window", "root", shot});
        auto counted = command_output({"/usr/bin/identify", "-format", "%k", shot});
        colours = counted.empty() ? 0 : std::stoi(counted);
        return colours > 20;
    }, 20s);
    EXPECT_GT(colours, 20);

    // The records of a running session.
    EXPECT_TRUE(fs::exists(person.data_folder() / "local-state-v1.sqlite3"));
    EXPECT_TRUE(fs::exists(person.data_folder() / ".gdignore"));
    EXPECT_TRUE(fs::is_directory(person.data_folder() / "export-templates-v1"));
    auto running = json::parse(read_file(person.data_folder() / "session-running-v1.json"));
    EXPECT_EQ(running["version"], std::string(kAppVersion));
    EXPECT_EQ(running["pid"], app.pid());
    EXPECT_EQ(running["processStarted"], true);

    // A second launch hands over to this one and ends at once.
    auto second = person.run({"--some-argument"});
    EXPECT_TRUE(second.exited);
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(second.err.find("setup_started"), std::string::npos) << second.err;

    // A polite request to end runs the exit sequence.
    app.signal(SIGTERM);
    ASSERT_TRUE(app.wait(30s));
    EXPECT_EQ(app.exit_code(), 0) << app.err();
    EXPECT_FALSE(fs::exists(person.data_folder() / "session-running-v1.json"));

    auto marks = phase_marks(app.err());
    EXPECT_EQ(marks.front(), "shell_build_started") << app.err();
    EXPECT_TRUE(in_order(marks, {"shell_build_started", "setup_started", "database_open", "installed_tree_verified",
                                 "operations_recovered", "asset_library_recovered", "director_history_recovered",
                                 "startup_recovered", "setup_returned", "main_page_started", "main_page_finished"}))
        << app.err();
    EXPECT_TRUE(in_order(marks, {"startup_cleanup_started", "served_turn_folders_removed", "asset_turns_scavenged",
                                 "attachment_staging_cleared", "asset_reference_staging_cleared", "export_recovered"}))
        << app.err();

    // The setting the page changed is in the database; the start is in the outbox.
    auto db = sql::Connection::open_raw((person.data_folder() / "local-state-v1.sqlite3").string(), 1000);
    ASSERT_TRUE(db);
    EXPECT_EQ(sql::query_int(*db, "SELECT COUNT(*) FROM settings WHERE key='chat_sounds_off'").value(), 1);
    EXPECT_GE(sql::query_int(*db, "SELECT COUNT(*) FROM product_row_outbox WHERE event_name='desktop.startup_timing'")
                  .value(),
              1);
    // The start-up timing's members in the order the marks happened.
    auto timing = sql::query_text(*db, "SELECT body FROM product_row_outbox WHERE event_name='desktop.startup_timing'");
    ASSERT_TRUE(timing && *timing);
    std::vector<std::string> members;
    auto timing_body = nlohmann::ordered_json::parse(**timing);
    for (const auto& member : timing_body["metadata"].items()) members.push_back(member.key());
    ASSERT_FALSE(members.empty());
    EXPECT_EQ(members.front(), "shellBuildStartedMs") << **timing;
    EXPECT_TRUE(in_order(members, {"shellBuildStartedMs", "setupStartedMs", "databaseOpenMs", "setupReturnedMs",
                                   "mainPageFinishedMs"}))
        << **timing;
    // The queued events of the start and of the exit: the exit waits for them.
    for (const char* name : {"desktop.app_opened", "desktop.window_first_paint", "desktop.app_closed"})
        EXPECT_EQ(sql::query_int(*db, "SELECT COUNT(*) FROM product_row_outbox WHERE event_name=?1", name).value(), 1)
            << name << "\n" << app.err();
    auto opened = sql::query_text(*db, "SELECT body FROM product_row_outbox WHERE event_name='desktop.app_opened'");
    ASSERT_TRUE(opened && *opened);
    EXPECT_EQ(json::parse(**opened)["metadata"]["launchAttempt"], 1);
}

// The main window's page waits for a page on the bridge, then emits an
// event until that page has gone.
constexpr const char* kBridgeProbe = R"JS(
    const ipc = window.__ZEMBROOK_IPC__;
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    const until = Date.now() + 40000;
    while ((await ipc.invoke("bridge_status")).pageConnections < 1 && Date.now() < until) await sleep(100);
    let sent = 0;
    while ((await ipc.invoke("bridge_status")).pageConnections > 0 && Date.now() < until) {
        await ipc.invoke("plugin:event|emit", { event: "zembrook:bridge-probe", payload: { n: ++sent } });
        await sleep(100);
    }
    return sent;
)JS";

std::optional<json> bridge_file(const fs::path& file) {
    if (!fs::exists(file)) return std::nullopt;
    auto text = read_file(file);
    return json::parse(text, nullptr, false).is_discarded() ? std::nullopt : std::optional(json::parse(text));
}

TEST(Window, ServesTheBridgeOnItsSavedPortToAPage) {
    Person person;
    std::uint16_t first_port = 0;
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        auto env = person.env;
        env["ZEMBROOK_TEST_BRIDGE_FILE"] = (person.dir / "bridge.json").string();
        env["ZEMBROOK_TEST_PAGE_PROBE"] = kBridgeProbe;
        env["ZEMBROOK_TEST_PROBE_OUT"] = (person.dir / "probe.json").string();
        fs::remove(person.dir / "bridge.json");
        fs::remove(person.dir / "probe.json");
        Running app(staged_exe(), env, person.dir.path());
        std::optional<json> door;
        ASSERT_TRUE(wait_until([&] { return (door = bridge_file(person.dir / "bridge.json")).has_value(); }, kWindowWait))
            << app.err();
        EXPECT_EQ(fs::status(person.dir / "bridge.json").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        const auto port = (*door)["port"].get<std::uint16_t>();
        const auto token = (*door)["token"].get<std::string>();
        if (start == 0) first_port = port;
        else EXPECT_EQ(port, first_port) << "the saved port is bound again";

        // Only 127.0.0.1: nothing answers on the IPv6 loopback.
        int v6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 addr6{};
        addr6.sin6_family = AF_INET6;
        addr6.sin6_addr = in6addr_loopback;
        addr6.sin6_port = htons(port);
        EXPECT_NE(::connect(v6, reinterpret_cast<sockaddr*>(&addr6), sizeof addr6), 0);
        ::close(v6);

        // The interface's entry page over plain HTTP.
        auto page = command_output({"/usr/bin/curl", "-s", "-i", "http://127.0.0.1:" + std::to_string(port) + "/"});
        EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\nX-Zembrook-Bridge: 1\r\nContent-Type: text/html")) << page.substr(0, 300);
        EXPECT_NE(page.find("<html"), std::string::npos);

        // A page: its call runs as the main window's, and it hears the event.
        fakes::PeerScript script;
        script.token = token;
        script.after_hello = {R"({"subscribe":{"event":"zembrook:bridge-probe"}})",
                              R"({"invoke":{"id":1,"cmd":"bridge_status"}})",
                              R"({"invoke":{"id":2,"cmd":"open_data_folder"}})"};
        auto peer = fakes::BridgePeer::connect(port, script);
        ASSERT_TRUE(peer) << peer.error();
        auto status = (*peer)->wait_for_frame(R"("id":1,)", 30s);
        ASSERT_TRUE(status) << app.err();
        EXPECT_EQ(*status, R"({"result":{"id":1,"ok":true,"json":"{\"editorConnected\":false,\"pageConnections\":1,\"port\":)" +
                               std::to_string(port) + R"(}"}})");
        EXPECT_EQ((*peer)->wait_for_frame(R"("id":2,)", 30s),
                  R"({"result":{"id":2,"ok":false,"error":"bridge_command_not_allowed: Open the Zembrook window to do this."}})");
        EXPECT_TRUE((*peer)->wait_for_frame(R"({"event":{"name":"zembrook:bridge-probe","payload":{"n":)", 30s)) << app.err();
        EXPECT_FALSE(fs::exists(person.dir / "opened.txt")) << "a refused call never runs";
        peer->reset();
        std::optional<json> probe;
        ASSERT_TRUE(wait_until([&] { return (probe = probe_result(person.dir / "probe.json")).has_value(); }, kWindowWait))
            << app.err();
        EXPECT_TRUE((*probe)["ok"].get<bool>()) << probe->dump();

        app.signal(SIGTERM);
        ASSERT_TRUE(app.wait(30s));
        EXPECT_EQ(app.exit_code(), 0) << app.err();
    }
    auto db = sql::Connection::open_raw((person.data_folder() / "local-state-v1.sqlite3").string(), 1000);
    ASSERT_TRUE(db);
    EXPECT_EQ(sql::query_text(*db, "SELECT value FROM settings WHERE key='bridge_port_v1'").value(),
              std::optional<std::string>(std::to_string(first_port)));
}

// Frames of the app origin (srcdoc, blob:) could reach the command surface
// through the parent's objects, and the main window could be navigated to
// about:blank or a failed page: none of it answers, and the interface stays.
constexpr const char* kFrameProbe = R"JS(
    const ipc = window.__ZEMBROOK_IPC__;
    const calls = "<script>parent.__ZEMBROOK_IPC__.invoke('browser_host')" +
                  ".then(() => parent.postMessage('answered', '*'), () => parent.postMessage('refused', '*'));</script>";
    const heard = [];
    window.addEventListener("message", (e) => heard.push(e.data));
    const settle = (frame) => Promise.race([
        new Promise((r) => frame.addEventListener("load", r, { once: true })),
        new Promise((r) => setTimeout(r, 5000)),
    ]);
    const srcdoc = document.createElement("iframe");
    srcdoc.srcdoc = calls;
    const blob = document.createElement("iframe");
    blob.src = URL.createObjectURL(new Blob([calls], { type: "text/html" }));
    document.body.append(srcdoc, blob);
    await Promise.all([settle(srcdoc), settle(blob)]);
    // A call of the page itself, after which a frame's earlier call would
    // have been answered too.
    await ipc.invoke("browser_host");
    const away = async (address) => {
        location.href = address;
        await new Promise((r) => setTimeout(r, 1500));
        await ipc.invoke("browser_host");
        return location.href;
    };
    return {
        heard,
        blank: await away("about:blank"),
        data: await away("data:text/html,<p>elsewhere</p>"),
        unreachable: await away("http://127.0.0.1:9/unreachable"),
    };
)JS";

TEST(Window, FramesAndOtherPagesNeverReachTheCommandsNorReplaceTheInterface) {
    Person person;
    auto env = person.env;
    env["ZEMBROOK_TEST_PAGE_PROBE"] = kFrameProbe;
    env["ZEMBROOK_TEST_PROBE_OUT"] = (person.dir / "probe.json").string();
    Running app(staged_exe(), env, person.dir.path());
    std::optional<json> probe;
    ASSERT_TRUE(wait_until([&] { return (probe = probe_result(person.dir / "probe.json")).has_value(); }, kWindowWait))
        << app.err();
    ASSERT_TRUE((*probe)["ok"].get<bool>()) << probe->dump();
    auto out = (*probe)["value"];
    EXPECT_EQ(out["heard"], json::array()) << out;
    for (const char* away : {"blank", "data", "unreachable"})
        EXPECT_EQ(out[away], "zembrook-app://localhost/index.html") << away << " " << out;
    app.signal(SIGTERM);
    ASSERT_TRUE(app.wait(30s));
    EXPECT_EQ(app.exit_code(), 0) << app.err();
}

TEST(Window, ADatabaseOfANewerProgramIsMovedAsideAndTheStartGoesOn) {
    Person person;
    fs::create_directories(person.data_folder());
    auto db_file = person.data_folder() / "local-state-v1.sqlite3";
    {
        auto db = sql::Connection::open_raw(db_file.string(), 1000);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("CREATE TABLE future(x); PRAGMA user_version = 20;"));
    }
    auto env = person.env;
    env["ZEMBROOK_TEST_PAGE_PROBE"] = "return 1;";
    env["ZEMBROOK_TEST_PROBE_OUT"] = (person.dir / "probe.json").string();
    Running app(staged_exe(), env, person.dir.path());
    ASSERT_TRUE(wait_until([&] { return probe_result(person.dir / "probe.json").has_value(); }, kWindowWait)) << app.err();
    app.signal(SIGTERM);
    ASSERT_TRUE(app.wait(30s));
    EXPECT_EQ(app.exit_code(), 0) << app.err();
    std::smatch moved;
    std::string err = app.err();
    ASSERT_TRUE(std::regex_search(err, moved, std::regex("local_database_retired_newer_schema:(.+)\n"))) << err;
    EXPECT_TRUE(fs::exists(moved[1].str())) << moved[1];
    auto db = sql::Connection::open_raw(db_file.string(), 1000);
    ASSERT_TRUE(db);
    EXPECT_EQ(sql::query_int(*db, "PRAGMA user_version").value(), 19);
    auto retired = sql::query_text(*db, "SELECT body FROM product_row_outbox WHERE event_name=?1",
                                   "desktop.local_database_retired");
    ASSERT_TRUE(retired && *retired) << err;
    auto metadata = json::parse(**retired)["metadata"];
    EXPECT_EQ(metadata, json::parse(R"({"appSchema":19,"retiredSchema":20})"));
}

// Anything can sit at the names of the program's own files in its data
// folder. Whatever is planted there, the start neither waits on it nor
// writes through it: the program starts, answers, and quits cleanly.
enum class Planted { link, dangling_link, named_pipe, folder, huge_file, other_owner };

void plant(Planted kind, const fs::path& at, const fs::path& outside) {
    switch (kind) {
        case Planted::link: fs::create_symlink(outside / "target.txt", at); break;
        case Planted::dangling_link: fs::create_symlink(outside / ("absent-" + at.filename().string()), at); break;
        case Planted::named_pipe: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
        case Planted::folder: fs::create_directory(at); break;
        case Planted::huge_file: {
            int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, 3LL << 30), 0);  // sparse: 3 GiB of nothing
            ::close(fd);
            break;
        }
        case Planted::other_owner:
            write_file(at, "{}");
            ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
            break;
    }
}

constexpr const char* kOwnFiles[] = {"session-running-v1.json", "last-panic-v1.json",     "last-crash-v1.json",
                                     "last-ui-stall-v1.json",   "storage-locations-v1.json", "local-client-v1.json",
                                     "session-ended-by-setup-v1.json"};

struct PlantedKind {
    Planted kind;
    std::string_view name;
};

void PrintTo(const PlantedKind& planted, std::ostream* out) { *out << planted.name; }

// Each kind is its own case: every one starts the program up to its page's
// answer, and six such starts in one case could outlast its time-out on a
// busy machine.
class ThingsPlantedAtItsOwnFiles : public testing::TestWithParam<PlantedKind> {};

TEST_P(ThingsPlantedAtItsOwnFiles, NeitherStopNorRedirectTheProgram) {
    const PlantedKind& k = GetParam();
    Person person;
    auto outside = person.dir / "outside";
    fs::create_directories(outside);
    write_file(outside / "target.txt", "theirs");
    fs::create_directories(person.data_folder());
    fs::permissions(person.data_folder(), fs::perms::owner_all);
    for (const char* name : kOwnFiles) ASSERT_NO_FATAL_FAILURE(plant(k.kind, person.data_folder() / name, outside));
    auto env = person.env;
    env["ZEMBROOK_TEST_PAGE_PROBE"] = R"JS(
        return await window.__ZEMBROOK_IPC__.invoke("storage_overview", { sizes: false })
            .then(() => "answered", (e) => "refused");
    )JS";
    env["ZEMBROOK_TEST_PROBE_OUT"] = (person.dir / "probe.json").string();
    Running app(staged_exe(), env, person.dir.path());
    std::optional<json> probe;
    ASSERT_TRUE(wait_until([&] { return (probe = probe_result(person.dir / "probe.json")).has_value(); }, kWindowWait))
        << k.name << "\n" << app.err();
    EXPECT_TRUE((*probe)["ok"].get<bool>()) << k.name << " " << probe->dump();
    app.signal(SIGTERM);
    ASSERT_TRUE(app.wait(30s)) << k.name;
    EXPECT_EQ(app.exit_code(), 0) << k.name << "\n" << app.err();
    EXPECT_EQ(read_file(outside / "target.txt"), "theirs") << k.name;
    std::size_t outside_entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(outside)) ++outside_entries;
    EXPECT_EQ(outside_entries, 1u) << k.name << ": something was made through a link";
    if (k.kind != Planted::other_owner) {
        EXPECT_NE(app.err().find("session_record_ignored:"), std::string::npos) << k.name << "\n" << app.err();
    }
}

// CTest names each case by its printed kind (PrintTo above).
INSTANTIATE_TEST_SUITE_P(Window, ThingsPlantedAtItsOwnFiles,
                         testing::Values(PlantedKind{Planted::link, "Link"},
                                         PlantedKind{Planted::dangling_link, "DanglingLink"},
                                         PlantedKind{Planted::named_pipe, "NamedPipe"},
                                         PlantedKind{Planted::folder, "Folder"},
                                         PlantedKind{Planted::huge_file, "HugeFile"},
                                         PlantedKind{Planted::other_owner, "FileOfAnotherOwner"}));

// The database's name is refused with the start-up failure line when what
// sits there is not a database file; nothing is made through a link. Each
// kind is its own case, as above.
class ThingsPlantedAtTheDatabase : public testing::TestWithParam<PlantedKind> {};

TEST_P(ThingsPlantedAtTheDatabase, StopTheStartWithItsLine) {
    const Planted kind = GetParam().kind;
    Person person;
    auto outside = person.dir / "outside";
    fs::create_directories(outside);
    write_file(outside / "target.txt", "theirs");
    fs::create_directories(person.data_folder());
    ASSERT_NO_FATAL_FAILURE(plant(kind, person.data_folder() / "local-state-v1.sqlite3", outside));
    person.env["ZEMBROOK_TEST_DIALOG_ANSWER"] = "Close";
    auto run = person.run();
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find("[zembrook-desktop] startup failed: local_database_open_failed:"), std::string::npos)
        << run.err;
    EXPECT_EQ(read_file(outside / "target.txt"), "theirs");
    std::size_t outside_entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(outside)) ++outside_entries;
    EXPECT_EQ(outside_entries, 1u);
}

INSTANTIATE_TEST_SUITE_P(Window, ThingsPlantedAtTheDatabase,
                         testing::Values(PlantedKind{Planted::link, "Link"},
                                         PlantedKind{Planted::dangling_link, "DanglingLink"},
                                         PlantedKind{Planted::named_pipe, "NamedPipe"},
                                         PlantedKind{Planted::folder, "Folder"}));

// JavaScriptCore releases the contexts it no longer uses within the first
// minute or two; the program lives on through that, the page's commands
// still answer after it, and the quit is clean. The page's own timer keeps
// it quiet for 90 s before it calls.
TEST(Window, AnswersThePageAfterNinetySecondsAndQuitsCleanly) {
    Person person;
    auto env = person.env;
    env["ZEMBROOK_TEST_PAGE_PROBE"] = R"JS(
        const ipc = window.__ZEMBROOK_IPC__;
        const started = performance.now();
        await new Promise((r) => setTimeout(r, 90000));
        return {
            waitedMs: performance.now() - started,
            host: await ipc.invoke("browser_host"),
            sounds: await ipc.invoke("chat_sounds_setting"),
        };
    )JS";
    env["ZEMBROOK_TEST_PROBE_OUT"] = (person.dir / "probe.json").string();
    Running app(staged_exe(), env, person.dir.path());

    // The answer comes after the page's 90 s; an end of the program before it
    // ends the wait at once.
    std::optional<json> probe;
    ASSERT_TRUE(wait_until([&] { return (probe = probe_result(person.dir / "probe.json")) || !app.alive(); }, 200s))
        << app.err();
    ASSERT_TRUE(app.alive()) << "ended with status " << app.exit_code() << "\n" << app.err();
    ASSERT_TRUE(probe);
    ASSERT_TRUE((*probe)["ok"].get<bool>()) << probe->dump();
    auto out = (*probe)["value"];
    EXPECT_GE(out["waitedMs"].get<double>(), 90000) << out;
    EXPECT_EQ(out["host"], json::parse(R"({"browser":false})"));
    EXPECT_EQ(out["sounds"], true);

    app.signal(SIGTERM);
    ASSERT_TRUE(app.wait(30s)) << app.err();
    EXPECT_EQ(app.exit_code(), 0) << app.err();
    EXPECT_EQ(sanitizer_reports(app.err()), "") << app.err();
}

// The main loop stays free from the window's showing through the first
// paint and the whole exit: a 10 ms tick on it (a test hook) never waits
// longer than 100 ms for its turn. No screen shot is taken meanwhile: while
// the X server copies the screen, GDK's own round trips to it wait.
// The attachment picker asks the window's file dialog from a pool thread;
// the test hook answers for the person with one chosen file.
TEST(Window, TheAttachmentPickerRoundTripsThroughTheFileDialog) {
    Person person;
    test::write_file(person.dir / "notes.md", "# notes\n");
    auto env = person.env;
    env["ZEMBROOK_TEST_FILE_DIALOG_ANSWER"] = (person.dir / "notes.md").string();
    env["ZEMBROOK_TEST_FILE_DIALOG_LOG"] = (person.dir / "file-dialogs.jsonl").string();
    env["ZEMBROOK_TEST_PAGE_PROBE"] = R"JS(
        const ipc = window.__ZEMBROOK_IPC__;
        return await ipc.invoke("pick_director_attachments", { imagesAllowed: false });
    )JS";
    env["ZEMBROOK_TEST_PROBE_OUT"] = (person.dir / "probe.json").string();
    Running app(staged_exe(), env, person.dir.path());
    std::optional<json> probe;
    ASSERT_TRUE(wait_until([&] { return (probe = probe_result(person.dir / "probe.json")).has_value(); }, kWindowWait))
        << app.err();
    ASSERT_TRUE((*probe)["ok"].get<bool>()) << probe->dump();
    const std::string path = (person.dir / "notes.md").string();
    EXPECT_EQ((*probe)["value"],
              json::parse(R"([{"path":")" + path + R"(","displayName":"notes.md","kind":"text","byteLength":8}])"));
    auto asked = json::parse(test::read_file(person.dir / "file-dialogs.jsonl"));
    EXPECT_EQ(asked["mode"], "open_multiple");
    EXPECT_EQ(asked["title"], "Attach files");
    ASSERT_EQ(asked["filters"].size(), 1u);
    EXPECT_EQ(asked["filters"][0]["name"], "Text files");
    EXPECT_EQ(asked["mayCreateFolders"], false);
    app.signal(SIGTERM);
    EXPECT_TRUE(app.wait(60s));
}

// The page's three dialog commands reach the window's file dialog with
// their own modes and settings; the test hook answers for the person.
TEST(Window, ThePickCommandsRoundTripThroughTheFileDialog) {
    Person person;
    fs::create_directories(person.dir / "home/Documents");
    auto env = person.env;
    env["ZEMBROOK_TEST_FILE_DIALOG_ANSWER"] = (person.dir / "picked").string();
    env["ZEMBROOK_TEST_FILE_DIALOG_LOG"] = (person.dir / "file-dialogs.jsonl").string();
    env["ZEMBROOK_TEST_PAGE_PROBE"] = R"JS(
        const ipc = window.__ZEMBROOK_IPC__;
        const file = await ipc.invoke("pick_file", { title: "Godot", filters: [["Programs", ["exe"]]] });
        const folder = await ipc.invoke("pick_folder", { title: "Games", defaultPath: "/srv", canCreateDirectories: true });
        const save = await ipc.invoke("pick_save_path", { title: null, fileName: "game.zip", filters: null, startIn: "documents" });
        return [file, folder, save];
    )JS";
    env["ZEMBROOK_TEST_PROBE_OUT"] = (person.dir / "probe.json").string();
    Running app(staged_exe(), env, person.dir.path());
    std::optional<json> probe;
    ASSERT_TRUE(wait_until([&] { return (probe = probe_result(person.dir / "probe.json")).has_value(); }, kWindowWait))
        << app.err();
    ASSERT_TRUE((*probe)["ok"].get<bool>()) << probe->dump();
    const std::string picked = (person.dir / "picked").string();
    EXPECT_EQ((*probe)["value"], json::array({picked, picked, picked}));
    std::vector<json> asked;
    std::istringstream lines(test::read_file(person.dir / "file-dialogs.jsonl"));
    for (std::string line; std::getline(lines, line);) asked.push_back(json::parse(line));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0]["mode"], "open");
    EXPECT_EQ(asked[0]["title"], "Godot");
    EXPECT_EQ(asked[0]["filters"], json::parse(R"([{"name":"Programs","extensions":["exe"]}])"));
    EXPECT_EQ(asked[1]["mode"], "folder");
    EXPECT_EQ(asked[1]["defaultPath"], "/srv");
    EXPECT_EQ(asked[1]["mayCreateFolders"], true);
    EXPECT_EQ(asked[2]["mode"], "save");
    EXPECT_EQ(asked[2]["fileName"], "game.zip");
    EXPECT_EQ(asked[2]["defaultPath"], (person.dir / "home/Documents").string());
    EXPECT_EQ(asked[2]["mayCreateFolders"], false);
    app.signal(SIGTERM);
    EXPECT_TRUE(app.wait(60s));
}

TEST(Window, TheMainLoopAnswersThroughFirstPaintAndExit) {
    Person person;
    auto env = person.env;
    auto gaps_file = person.dir / "loop-gaps.json";
    env["ZEMBROOK_TEST_LOOP_GAPS"] = gaps_file.string();
    // Answers once the page has drawn two frames.
    env["ZEMBROOK_TEST_PAGE_PROBE"] =
        "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return 1;";
    env["ZEMBROOK_TEST_PROBE_OUT"] = (person.dir / "probe.json").string();
    Running app(staged_exe(), env, person.dir.path());
    std::optional<json> probe;
    ASSERT_TRUE(wait_until([&] { return (probe = probe_result(person.dir / "probe.json")).has_value(); }, kWindowWait))
        << app.err();
    EXPECT_EQ((*probe)["value"], 1);

    app.signal(SIGTERM);
    ASSERT_TRUE(app.wait(30s));
    EXPECT_EQ(app.exit_code(), 0) << app.err();
    // The exit sequence ran to its end before the process did.
    EXPECT_FALSE(fs::exists(person.data_folder() / "session-running-v1.json"));

    auto gaps = json::parse(read_file(gaps_file));
    EXPECT_TRUE(gaps["shown"].get<bool>()) << gaps.dump();
    EXPECT_TRUE(gaps["exitBegun"].get<bool>()) << gaps.dump();
    EXPECT_GT(gaps["ticksBeforeExit"].get<int>(), 0) << gaps.dump();
    // How long the loop went without answering depends on the machine's load;
    // the figures are kept with the test's result for reading, not judged here.
    ::testing::Test::RecordProperty("largestGapBeforeExitMs", gaps["largestGapBeforeExitMs"].get<int>());
    ::testing::Test::RecordProperty("largestGapDuringExitMs", gaps["largestGapDuringExitMs"].get<int>());
}

// An agent-launch request gets its answer from the program itself: from a
// first start (the messenger became the program) and from a later launch
// handed to it; an answer file outside the private answer folder is refused.
TEST(Window, AgentLaunchRequestsAreAnsweredByTheRunningProgram) {
    Person person;
    auto env = person.env;
    env["XDG_RUNTIME_DIR"] = (person.dir / "run").string();
    fs::create_directories(person.dir / "run");
    fs::permissions(person.dir / "run", fs::perms::owner_all);
    fs::path answers = person.dir / "run/zembrook-agent-launch";
    fs::create_directories(answers);
    fs::permissions(answers, fs::perms::owner_all);
    fs::create_directories(person.dir / "game");

    Running app(staged_exe(), env, person.dir.path(),
                {"--open-game", (person.dir / "game").string(), "--answer-to", (answers / "first.json").string()});
    ASSERT_TRUE(wait_until([&] { return fs::exists(answers / "first.json"); }, kWindowWait)) << app.err();
    auto first = json::parse(read_file(answers / "first.json"));
    EXPECT_EQ(first["ok"], false);
    EXPECT_TRUE(first["error"].get<std::string>().starts_with("agent_launch_open_game_unavailable:")) << first;

    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--open-game", (person.dir / "missing").string()},
         "Zembrook could not do it: selected_folder_unavailable:No such file or directory (os error 2)\n"},
        {{"--your-own-agent", "maybe"}, "Zembrook could not do it: agent_launch_your_own_agent_is_on_or_off\n"},
        {{"--open-game="}, "Zembrook could not do it: agent_launch_open_game_needs_a_folder\n"},
    };
    for (const auto& c : cases) {
        auto client = run_child({.program = staged_exe(), .args = c.args, .env = env, .timeout = 60s});
        EXPECT_EQ(client.exit_code, 1) << c.args[0];
        EXPECT_EQ(client.err, c.err) << c.args[0];
    }

    // A file outside the answer folder is never written.
    fs::path elsewhere = person.dir / "elsewhere.json";
    auto handed = run_child({.program = staged_exe(),
                             .args = {"--open-game", (person.dir / "game").string(), "--answer-to", elsewhere.string()},
                             .env = env,
                             .timeout = 60s});
    EXPECT_EQ(handed.exit_code, 0) << handed.err;
    ASSERT_TRUE(wait_until([&] { return app.err().find("agent_launch_answer_outside_folder:") != std::string::npos; },
                           30s))
        << app.err();
    EXPECT_NE(app.err().find("agent_launch_answer_unwritten:agent_launch_answer_outside_folder:" + elsewhere.string()),
              std::string::npos);
    EXPECT_FALSE(fs::exists(elsewhere));

    app.signal(SIGTERM);
    ASSERT_TRUE(app.wait(30s));
    EXPECT_EQ(sanitizer_reports(app.err()), "");
}

// Links handed over by later launches: each route's log line, the page told
// and the links it takes, each once.
TEST(Window, DeepLinksFromLaterLaunchesReachThePage) {
    Person person;
    auto env = person.env;
    env["ZEMBROOK_TEST_PAGE_PROBE"] = R"JS(
        const ipc = window.__ZEMBROOK_IPC__;
        const heard = [];
        for (const name of ["desktop:research_link", "desktop:open_project_link", "desktop:browser_handoff_link"])
            await ipc.listen(name, () => heard.push(name));
        let handoff = null;
        const deadline = Date.now() + 60000;
        while (handoff !== "final" && Date.now() < deadline) {
            handoff = await ipc.invoke("take_browser_handoff_link");
            if (handoff !== "final") await new Promise((r) => setTimeout(r, 50));
        }
        return {
            handoff,
            front: await ipc.invoke("bring_app_to_front"),
            about: await ipc.invoke("about_app"),
            research: await ipc.invoke("take_research_link"),
            project: await ipc.invoke("take_open_project_link"),
            again: await ipc.invoke("take_open_project_link"),
            heard: heard.includes("desktop:browser_handoff_link"),
        };
    )JS";
    env["ZEMBROOK_TEST_PROBE_OUT"] = (person.dir / "probe.json").string();
    Running app(staged_exe(), env, person.dir.path());
    ASSERT_TRUE(wait_until([&] { return app.err().find("main_page_finished") != std::string::npos; }, kWindowWait)) << app.err();

    const std::string research(40, 'r');
    const std::vector<std::string> links = {
        "zembrook://play/pack-1",
        "zembrook://playtests/p1?from=email",
        "zembrook://research/" + research + "?x=1",
        "zembrook://open-project?src=template%3Astarter&c=AB-12",
        "zembrook://session?chat=c1&step=%20hello%20",
        "zembrook://not-a-route",
        "zembrook://browser/final",
    };
    for (const auto& link : links) {
        auto second = person.run({link});
        EXPECT_EQ(second.exit_code, 0) << link << second.err;
    }
    std::optional<json> probe;
    ASSERT_TRUE(wait_until([&] { return (probe = probe_result(person.dir / "probe.json")).has_value(); }, kWindowWait))
        << app.err();
    ASSERT_TRUE((*probe)["ok"].get<bool>()) << probe->dump();
    auto out = (*probe)["value"];
    EXPECT_EQ(out["handoff"], "final");
    EXPECT_EQ(out["front"], json::parse(R"({"schemaVersion":"zembrook.appBroughtToFront.v1","shown":true})"));
    EXPECT_EQ(out["about"], json({{"version", std::string(kAppVersion)}, {"commit", nullptr}, {"os", nullptr}}));
    EXPECT_EQ(out["research"], research);
    EXPECT_EQ(out["project"], json::parse(R"({"src":"template:starter","creator":"ab-12"})"));
    EXPECT_EQ(out["again"], nullptr);
    EXPECT_EQ(out["heard"], true);

    for (std::string line : {"play_pack: play_link_to_page pack=pack-1\n", "playtest: link_opened pack=p1 from=email\n",
                             "playtest: link_open_unavailable pack=p1\n", "browser_handoff: link_held\n",
                             "next_session: link_opened step=true\n"})
        EXPECT_TRUE(wait_until([&] { return app.err().find(line) != std::string::npos; }, 20s)) << line << app.err();
    // The play page opens in the browser, through the desktop's opener.
    EXPECT_TRUE(wait_until([&] { return fs::exists(person.dir / "opened.txt"); }, 20s));
    EXPECT_EQ(read_file(person.dir / "opened.txt"), "https://zembrook.com/play/pack-1\n");

    app.signal(SIGTERM);
    ASSERT_TRUE(app.wait(30s));
    EXPECT_EQ(sanitizer_reports(app.err()), "");
}

struct Failure {
    const char* what;
    std::function<void(Person&)> prepare;
    std::string line;  // the exact line, or its beginning when it ends with ':'
    std::vector<std::string> buttons;
};

// The interface in the real window: it starts to Home, the settings dialog
// turns "Chat sounds" off through the page, and the commands the screens read
// answer in the shapes the page expects.
constexpr const char* kInterfaceProbe = R"JS(
    const until = async (what, ms = 45000) => {
      const end = Date.now() + ms;
      for (;;) {
        const v = what();
        if (v) return v;
        if (Date.now() > end) throw new Error("timed out: " + what);
        await new Promise((r) => setTimeout(r, 50));
      }
    };
    const heading = () => [...document.querySelectorAll("h2")].find((h) => /projects$/.test(h.textContent));
    await until(heading);
    const ipc = window.__ZEMBROOK_IPC__;
    const out = { home: heading().textContent, shapes: {} };
    const shape = async (cmd, args, ok) => {
      try { out.shapes[cmd] = ok(await ipc.invoke(cmd, args)); } catch (e) { out.shapes[cmd] = String(e); }
    };
    await shape("browser_host", {}, (v) => v && v.browser === false);
    await shape("godot_recent_projects", {}, (v) => Array.isArray(v));
    // Every registered command the screens read, checked by the page's own
    // reader of its answer.
    const readers = window.__ZEMBROOK_PAGE_READERS__;
    out.readers = Object.keys(readers).length;
    // A refusal with the program's own code is an answer too; it is kept
    // apart, and so is a command the program does not register yet.
    out.refusals = {};
    out.unregistered = [];
    for (const [cmd, { args, read }] of Object.entries(readers)) {
      let answer;
      try { answer = await ipc.invoke(cmd, args); } catch (e) {
        if (String(e) === "Command " + cmd + " not found") out.unregistered.push(cmd);
        else out.refusals[cmd] = String(e);
        continue;
      }
      try { read(answer); out.shapes[cmd] = true; } catch (e) { out.shapes[cmd] = String(e); }
    }
    // The public files are served, a hyphen written as an escape included.
    const licence = await fetch("/fonts/Figtree%2DOFL.txt");
    out.licence = licence.status === 200 && (await licence.text()).includes("Open Font License");
    out.faces = (await Promise.all(["/fonts/figtree-latin-wght-normal.woff2", "/fonts/jetbrains-mono-regular.woff2", "/video-studio/grain.png", "/metadata.json"].map((u) => fetch(u).then((r) => r.headers.get("content-type"))))).join(",");
    out.fontsReady = await document.fonts.ready.then(() => document.fonts.check("14px Figtree"));
    document.querySelector('button[aria-label="Settings"]').click();
    const sw = await until(() => {
      const el = document.querySelector('[role=switch][aria-label="Chat sounds"]');
      return el && !el.disabled && el;
    });
    out.before = sw.getAttribute("aria-checked");
    if (out.before === "true") sw.click();
    await until(() => sw.getAttribute("aria-checked") === "false");
    // The write is kept once the program reads the setting back as off.
    let stored = true;
    for (const end = Date.now() + 20000; stored !== false && Date.now() < end; ) {
      stored = await ipc.invoke("chat_sounds_setting");
      if (stored !== false) await new Promise((r) => setTimeout(r, 50));
    }
    out.stored = stored;
    out.after = sw.getAttribute("aria-checked");
    out.refused = document.body.textContent.includes("couldn't be kept");
    return out;
)JS";

constexpr const char* kSettingProbe = R"JS(
    const until = async (what, ms = 45000) => {
      const end = Date.now() + ms;
      for (;;) {
        const v = what();
        if (v) return v;
        if (Date.now() > end) throw new Error("timed out: " + what);
        await new Promise((r) => setTimeout(r, 50));
      }
    };
    await until(() => [...document.querySelectorAll("h2")].some((h) => /projects$/.test(h.textContent)));
    document.querySelector('button[aria-label="Settings"]').click();
    const sw = await until(() => {
      const el = document.querySelector('[role=switch][aria-label="Chat sounds"]');
      return el && !el.disabled && el;
    });
    return sw.getAttribute("aria-checked");
)JS";

TEST(Window, TheInterfaceStartsToHomeAndKeepsASettingAcrossARestart) {
    Person person;
    for (auto [probe, expected] : {std::pair{kInterfaceProbe, false}, std::pair{kSettingProbe, true}}) {
        auto env = person.env;
        auto out_file = person.dir / (expected ? "probe2.json" : "probe1.json");
        env["ZEMBROOK_TEST_PAGE_PROBE"] = probe;
        env["ZEMBROOK_TEST_PROBE_OUT"] = out_file.string();
        Running app(staged_exe(), env, person.dir.path());
        std::optional<json> result;
        ASSERT_TRUE(wait_until([&] { return (result = probe_result(out_file)).has_value(); }, kWindowWait)) << app.err();
        ASSERT_TRUE((*result)["ok"].get<bool>()) << result->dump();
        auto value = (*result)["value"];
        if (!expected) {
            EXPECT_EQ(value["home"], "Your projects") << value.dump();
            for (auto& [cmd, ok] : value["shapes"].items()) EXPECT_EQ(ok, true) << cmd << ": " << ok.dump();
            // The page's readers reached the probe (a missing table would check nothing).
            EXPECT_GT(value["readers"].get<int>(), 0);
            // Each reader answered once (the two shapes checked by hand aside).
            EXPECT_EQ(value["shapes"].size() - 2 + value["refusals"].size() + value["unregistered"].size(),
                      value["readers"].get<std::size_t>())
                << value.dump();
            // This machine is not one the update service serves; nothing else is refused.
            EXPECT_EQ(value["refusals"], json::parse(R"({"update_requirement":"update_requirement_platform_unsupported"})")) << value["refusals"].dump();
            EXPECT_EQ(value["licence"], true);
            EXPECT_EQ(value["faces"], "application/font-woff,application/font-woff,image/png,application/json");
            EXPECT_EQ(value["fontsReady"], true);
            EXPECT_EQ(value["before"], "true");
            EXPECT_EQ(value["after"], "false");
            EXPECT_EQ(value["stored"], false);
            EXPECT_EQ(value["refused"], false);
        } else {
            // After the restart the dialog reads the setting as it was left.
            EXPECT_EQ(value, "false");
        }
        app.signal(SIGTERM);
        ASSERT_TRUE(app.wait(30s));
        EXPECT_EQ(app.exit_code(), 0) << app.err();
    }
}

// The chat screens in the real window: a chat made through the program,
// each read the screens make of one chat called once and checked by the
// page's own readers (a refusal with the program's own code kept apart from
// a wrong shape); after a rename and a restart the chat opens from Home under
// its new title. `FOLDER` is set before this script.
constexpr const char* kChatReadsProbe = R"JS(
    const until = async (what, ms = 45000) => {
      const end = Date.now() + ms;
      for (;;) {
        const v = what();
        if (v) return v;
        if (Date.now() > end) throw new Error("timed out: " + what);
        await new Promise((r) => setTimeout(r, 50));
      }
    };
    await until(() => [...document.querySelectorAll("h2")].some((h) => /projects$/.test(h.textContent)));
    const ipc = window.__ZEMBROOK_IPC__;
    const out = { shapes: {}, refusals: {}, unregistered: [] };
    const { reads, chat: readChat } = window.__ZEMBROOK_CHAT_READERS__;
    const chat = readChat(await ipc.invoke("create_chat", { title: "Probe chat", folderPath: FOLDER }));
    out.chat = chat.id;
    out.readers = Object.keys(reads).length;
    for (const [cmd, { args, read }] of Object.entries(reads)) {
      let answer;
      try { answer = await ipc.invoke(cmd, args(chat.id)); } catch (e) {
        if (String(e) === "Command " + cmd + " not found") out.unregistered.push(cmd);
        else out.refusals[cmd] = String(e);
        continue;
      }
      try { read(answer); out.shapes[cmd] = true; } catch (e) { out.shapes[cmd] = String(e); }
    }
    out.renamed = readChat(await ipc.invoke("rename_chat", { chatId: chat.id, title: "Cave run" })).title;
    return out;
)JS";

constexpr const char* kChatOpensProbe = R"JS(
    const until = async (what, ms = 45000) => {
      const end = Date.now() + ms;
      for (;;) {
        const v = what();
        if (v) return v;
        if (Date.now() > end) throw new Error("timed out: " + what);
        await new Promise((r) => setTimeout(r, 50));
      }
    };
    const open = await until(() => [...document.querySelectorAll("button")].find((b) => b.textContent === "Open in editor"));
    open.click();
    const screen = await until(() => document.querySelector("section.zb-chat"));
    const title = await until(() => screen.querySelector("h1")?.textContent);
    return { chat: screen.dataset.session, title, box: !!document.querySelector('textarea[aria-label="Message"]') };
)JS";

TEST(Window, TheChatScreensReadsAnswerInThePagesShapesAndARenamedChatOpensAfterARestart) {
    Person person;
    auto folder = person.dir / "Cave Run";
    fs::create_directories(folder);
    write_file(folder / "project.godot", "config_version=5\n\n[application]\n\nconfig/name=\"Cave Run\"\n");
    std::string chat;
    for (bool first : {true, false}) {
        auto env = person.env;
        auto out_file = person.dir / (first ? "chat1.json" : "chat2.json");
        env["ZEMBROOK_TEST_PAGE_PROBE"] =
            first ? "const FOLDER = " + json(folder.string()).dump() + ";\n" + kChatReadsProbe : kChatOpensProbe;
        env["ZEMBROOK_TEST_PROBE_OUT"] = out_file.string();
        Running app(staged_exe(), env, person.dir.path());
        std::optional<json> result;
        ASSERT_TRUE(wait_until([&] { return (result = probe_result(out_file)).has_value(); }, 90s)) << app.err();
        ASSERT_TRUE((*result)["ok"].get<bool>()) << result->dump();
        auto value = (*result)["value"];
        if (first) {
            chat = value["chat"].get<std::string>();
            EXPECT_TRUE(chat.starts_with("chat_")) << chat;
            EXPECT_GT(value["readers"].get<int>(), 0);
            for (auto& [cmd, ok] : value["shapes"].items()) EXPECT_EQ(ok, true) << cmd << ": " << ok.dump();
            EXPECT_EQ(value["shapes"].size() + value["refusals"].size() + value["unregistered"].size(),
                      value["readers"].get<std::size_t>())
                << value.dump();
            // The chat never ran a turn: its files are not recorded.
            EXPECT_EQ(value["refusals"], json::parse(R"({"turn_file_versions":"turn_files_not_recorded"})"))
                << value["refusals"].dump();
            EXPECT_EQ(value["renamed"], "Cave run");
        } else {
            EXPECT_EQ(value["chat"], chat) << value.dump();
            EXPECT_EQ(value["title"], "Cave run");
            EXPECT_EQ(value["box"], true);
        }
        app.signal(SIGTERM);
        ASSERT_TRUE(app.wait(30s));
        EXPECT_EQ(app.exit_code(), 0) << app.err();
    }
}

// Making games through the page's own New project dialog in the real window:
// Browse… goes through the file dialog, a blank 2D game with the Mobile
// renderer and a game from the catalogue's template are made, each opens in
// its chat, and the template's progress reaches the page. Then each command
// that makes projects or answers a file dialog is called once and its
// answer read by the page's own reader. `GAMES` and `EMPTY` are set before
// this script, with `SCALE`, the deadline factor.
constexpr const char* kNewProjectProbe = R"JS(
    const until = async (what, label, ms = 90000) => {
      const end = Date.now() + ms * SCALE;
      for (;;) {
        const v = what();
        if (v) return v;
        if (Date.now() > end) throw new Error("timed out: " + (typeof label === "function" ? label() : label));
        await new Promise((r) => setTimeout(r, 50));
      }
    };
    const ipc = window.__ZEMBROOK_IPC__;
    // The page's module sets the readers as it loads; on a busy machine the
    // probe can run before it has.
    const { reads, events } = await until(() => window.__ZEMBROOK_PROJECT_READERS__, "the page's project readers");
    const out = { progress: [], shapes: {}, refusals: {}, unregistered: [], made: {} };
    const atHome = () => [...document.querySelectorAll("h2")].some((h) => /projects$/.test(h.textContent));
    const button = (root, text) => [...root.querySelectorAll("button")].find((b) => b.textContent.trim() === text);
    // A value typed as React hears it.
    const setValue = (el, value) => {
      const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
      Object.getOwnPropertyDescriptor(proto, "value").set.call(el, value);
      el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
    };
    const alertText = () => [...document.querySelectorAll("[role=alert]")].map((a) => a.textContent).join(" | ");
    // A failure the dialog shows ends the wait at once.
    const inDialog = (dialog, what) => () => {
      const shown = dialog.querySelector("[role=alert]");
      if (shown) throw new Error("the dialog says: " + shown.textContent);
      return what();
    };
    const make = async (name, template) => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "n", ctrlKey: true, bubbles: true }));
      const dialog = await until(() => document.querySelector(".zb-newproject"), "the New project dialog");
      setValue(dialog.querySelector("input.zb-input"), name);
      button(dialog, "Browse…").click();
      await until(inDialog(dialog, () => dialog.textContent.includes("Creates " + GAMES + "/" + name)), () => "the location: " + dialog.textContent);
      const git = dialog.querySelector("[role=switch]");
      if (git.getAttribute("aria-checked") === "true") git.click();
      await until(() => git.getAttribute("aria-checked") === "false", "Git off");
      const radio = (text) => [...dialog.querySelectorAll("[role=radio]")].find((r) => r.textContent === text);
      if (template) {
        radio("Template").click();
        const row = await until(inDialog(dialog, () => [...dialog.querySelectorAll(".zb-template-row")].find((r) => r.querySelector("strong")?.textContent === template)),
                                () => "the template: " + dialog.textContent);
        row.click();
        await until(() => row.getAttribute("aria-checked") === "true", "the template chosen");
      } else {
        radio("2D").click();
        const renderer = dialog.querySelector("select.zb-select");
        setValue(renderer, "mobile");
        await until(() => radio("2D").getAttribute("aria-checked") === "true" && renderer.value === "mobile", "2D and Mobile");
      }
      const create = dialog.querySelector("button[type=submit]");
      await until(() => create.getAttribute("aria-disabled") === "false", () => "Create held: " + dialog.textContent);
      create.click();
      const screen = await until(inDialog(dialog, () => !document.querySelector(".zb-newproject") && document.querySelector("section.zb-chat")),
                                 () => "the chat of " + name + ": " + alertText(), 240000);
      const title = await until(() => screen.querySelector("h1")?.textContent, "the chat's title");
      const made = { session: screen.dataset.session, title };
      document.querySelector(".zb-back").click();
      await until(atHome, "Home again");
      return made;
    };
    try {
      await ipc.listen("template-download-progress", (e) => {
        const p = events["template-download-progress"](e.payload);
        out.progress.push(p ? p.id + ":" + p.step : "unread");
      });
      await until(atHome, "Home");
      out.stage = "blank";
      out.blank = await make("Moon Base", null);
      out.stage = "template";
      out.template = await make("Tiny Racer", "Tiny");
      out.stage = "commands";
      const folders = { parent: GAMES, emptyFolder: EMPTY, template: null };
      for (const [cmd, { args, read }] of Object.entries(reads)) {
        let answer;
        try { answer = await ipc.invoke(cmd, args(folders)); } catch (e) {
          if (String(e) === "Command " + cmd + " not found") out.unregistered.push(cmd);
          else out.refusals[cmd] = String(e);
          continue;
        }
        try {
          const value = read(answer);
          if (cmd === "templates_list") folders.template = value[0] ?? null;
          if (value && typeof value === "object" && "folderPath" in value) out.made[cmd] = value.folderPath;
          out.shapes[cmd] = true;
        } catch (e) { out.shapes[cmd] = String(e); }
      }
      out.stage = "done";
    } catch (e) {
      out.failed = String(e);
    }
    return out;
)JS";

TEST(Window, ThePagesNewProjectDialogMakesABlankAndATemplateGameThatOpenInTheirChats) {
    Person person;
    const fs::path games = person.dir / "games";
    const fs::path empty = person.dir / "empty";
    fs::create_directories(games);
    fs::create_directories(empty);
    // The cloud service's catalogue and one small 2D template.
    const std::string zip = make_zip({
        {.name = "project.godot",
         .content = "config_version=5\n\n[application]\n\nconfig/name=\"Tiny\"\nrun/main_scene=\"res://main.tscn\"\n"
                    "config/features=PackedStringArray(\"4.3\", \"GL Compatibility\")\n"},
        {.name = "main.tscn", .content = "[gd_scene format=3]\n\n[node name=\"Main\" type=\"Node2D\"]\n", .deflate = true},
    });
    json catalogue = {{"templates",
                       {{{"id", "tiny-2d"},
                         {"name", "Tiny"},
                         {"version", "1"},
                         {"sha256", sha256_hex(zip)},
                         {"archivePath", "/v1/templates/tiny-2d-1.zip"},
                         {"worldKind", "2d"},
                         {"sizeBytes", zip.size()},
                         {"godotVersion", "4.3"},
                         {"language", "GDScript"}}}}};
    TemplateOrigin origin;
    origin.put("/v1/templates", {.body = catalogue.dump()});
    origin.put("/v1/templates/tiny-2d-1.zip", {.body = zip});

    auto env = person.env;
    env["ZEMBROOK_ACCOUNT_SERVER_URL"] = origin.base_url();
    env["ZEMBROOK_TEST_FILE_DIALOG_ANSWER"] = games.string();
    env["ZEMBROOK_TEST_FILE_DIALOG_LOG"] = (person.dir / "file-dialogs.jsonl").string();
    env["ZEMBROOK_TEST_PAGE_PROBE"] =
        "const GAMES = " + json(games.string()).dump() + ";\nconst EMPTY = " + json(empty.string()).dump() +
        ";\nconst SCALE = " + std::to_string(zembrook::test::time_scale()) + ";\n" +
        kNewProjectProbe;
    env["ZEMBROOK_TEST_PROBE_OUT"] = (person.dir / "probe.json").string();
    Running app(staged_exe(), env, person.dir.path());
    std::optional<json> probe;
    ASSERT_TRUE(wait_until([&] { return (probe = probe_result(person.dir / "probe.json")) || !app.alive(); }, 480s))
        << app.err();
    ASSERT_TRUE(probe) << app.err();
    ASSERT_TRUE((*probe)["ok"].get<bool>()) << probe->dump();
    auto value = (*probe)["value"];
    ASSERT_EQ(value["stage"], "done") << value.dump() << "\n" << app.err();

    // Each game opened in its own chat, titled by its folder's name.
    EXPECT_TRUE(value["blank"]["session"].get<std::string>().starts_with("chat_")) << value.dump();
    EXPECT_EQ(value["blank"]["title"], "Moon Base");
    EXPECT_TRUE(value["template"]["session"].get<std::string>().starts_with("chat_")) << value.dump();
    EXPECT_NE(value["template"]["session"], value["blank"]["session"]);
    EXPECT_EQ(value["template"]["title"], "Tiny Racer");
    // The blank game is an unbuilt Godot project with the renderer chosen.
    ASSERT_TRUE(fs::is_regular_file(games / "Moon Base/project.godot"));
    EXPECT_NE(read_file(games / "Moon Base/project.godot").find("\"mobile\""), std::string::npos)
        << read_file(games / "Moon Base/project.godot");
    // The template game holds the template's files and its record, and the
    // archive was kept for the next game made from it.
    EXPECT_TRUE(fs::is_regular_file(games / "Tiny Racer/main.tscn"));
    ASSERT_TRUE(fs::is_regular_file(games / "Tiny Racer/.zembrook-project.json"));
    auto record = json::parse(read_file(games / "Tiny Racer/.zembrook-project.json"));
    EXPECT_EQ(record["template"]["id"], "tiny-2d") << record.dump();
    EXPECT_EQ(record["worldKind"], "2d") << record.dump();
    EXPECT_TRUE(fs::is_regular_file(person.data_folder() / "template-downloads/tiny-2d-1.zip"));
    // Its steps reached the page in order, each read by the page's reader.
    std::vector<std::string> steps;
    for (const auto& step : value["progress"]) steps.push_back(step.get<std::string>());
    EXPECT_TRUE(in_order(steps, {"tiny-2d:download", "tiny-2d:unpack", "tiny-2d:import"})) << value["progress"].dump();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "unread"), 0) << value["progress"].dump();
    // Browse… asked the file dialog for a folder, twice.
    std::vector<json> asked;
    std::istringstream lines(read_file(person.dir / "file-dialogs.jsonl"));
    for (std::string line; std::getline(lines, line);) asked.push_back(json::parse(line));
    ASSERT_GE(asked.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(asked[i]["mode"], "folder") << asked[i].dump();
        EXPECT_EQ(asked[i]["title"], "Choose where to create the project");
        EXPECT_EQ(asked[i]["mayCreateFolders"], true);
    }

    // Each command answered in the page's shape; none refused or missing.
    for (const char* cmd : {"pick_folder", "pick_file", "create_project_chat", "create_project_chat_in_place",
                            "set_project_renderer", "templates_list", "template_create_project_chat",
                            "template_download_cancel"})
        EXPECT_EQ(value["shapes"][cmd], true) << cmd << ": " << value.dump();
    EXPECT_EQ(value["refusals"], json::object()) << value["refusals"].dump();
    EXPECT_EQ(value["unregistered"], json::array()) << value["unregistered"].dump();
    EXPECT_EQ(value["made"]["create_project_chat"], (games / "Probe Blank").string());
    EXPECT_EQ(value["made"]["create_project_chat_in_place"], empty.string());
    EXPECT_EQ(value["made"]["template_create_project_chat"], (games / "Probe Template").string());
    EXPECT_NE(read_file(empty / "project.godot").find("\"gl_compatibility\""), std::string::npos)
        << read_file(empty / "project.godot");
    EXPECT_TRUE(fs::is_regular_file(games / "Probe Template/main.tscn"));

    app.signal(SIGTERM);
    ASSERT_TRUE(app.wait(60s));
    EXPECT_EQ(app.exit_code(), 0) << app.err();
    EXPECT_EQ(sanitizer_reports(app.err()), "");
}

TEST(Window, BrokenStartsEndWithTheirLineTheDialogAndStatusOne) {
    const std::vector<std::string> general = {"Download latest version", "Copy details", "Close"};
    const Failure cases[] = {
        {"data folder cannot be made",
         [](Person& p) { write_file(p.dir / "home/.local/share", "a file where the folder should be"); },
         "[zembrook-desktop] startup failed: application_support_create_failed:Not a directory (os error 20)",
         general},
        {"database too old for any upgrade",
         [](Person& p) {
             fs::create_directories(p.data_folder());
             auto db = sql::Connection::open_raw((p.data_folder() / "local-state-v1.sqlite3").string(), 1000);
             ASSERT_TRUE(db);
             ASSERT_TRUE(db->exec("CREATE TABLE chats(id TEXT); PRAGMA user_version = 5;"));
         },
         "[zembrook-desktop] startup failed: local_database_schema_obsolete:5", general},
    };
    for (const auto& c : cases) {
        Person person;
        c.prepare(person);
        person.env["ZEMBROOK_TEST_DIALOG_ANSWER"] = "Close";
        auto run = person.run();
        ASSERT_TRUE(run.exited) << c.what << "\n" << run.err;
        EXPECT_EQ(run.exit_code, 1) << c.what << "\n" << run.err;
        EXPECT_NE(without_sanitizer_noise(run.err).find(c.line + "\n"), std::string::npos) << c.what << "\n" << run.err;
        auto dialog = json::parse(read_file(person.dir / "dialogs.jsonl"));
        EXPECT_EQ(dialog["title"], "Zembrook could not start") << c.what;
        EXPECT_EQ(dialog["buttons"], json(c.buttons)) << c.what;
        EXPECT_FALSE(fs::exists(person.data_folder() / "session-running-v1.json")) << c.what;
    }
}

// A quit request (SIGTERM, Ctrl+C) while the could-not-start dialog shows
// ends the start as failed: status 1, the failure's line, no crash.
TEST(Window, AQuitWhileTheFailureDialogShowsEndsTheFailedStart) {
    for (int sig : {SIGTERM, SIGINT}) {
        Person person;
        fs::create_directories(person.data_folder());
        {
            auto db = sql::Connection::open_raw((person.data_folder() / "local-state-v1.sqlite3").string(), 1000);
            ASSERT_TRUE(db);
            ASSERT_TRUE(db->exec("CREATE TABLE chats(id TEXT); PRAGMA user_version = 5;"));
        }
        Running app(staged_exe(), person.env, person.dir.path());
        ASSERT_TRUE(wait_until([&] { return fs::exists(person.dir / "dialogs.jsonl"); }, kWindowWait)) << app.err();
        app.signal(sig);
        ASSERT_TRUE(app.wait(30s)) << sig;
        EXPECT_EQ(app.exit_code(), 1) << sig << "\n" << app.err();
        std::string err = app.err();
        EXPECT_NE(err.find("[zembrook-desktop] startup failed: local_database_schema_obsolete:5\n"), std::string::npos)
            << err;
        EXPECT_EQ(err.find("exit without AppState"), std::string::npos) << err;
        for (const char* record : {"last-panic-v1.json", "session-running-v1.json"})
            EXPECT_FALSE(fs::exists(person.data_folder() / record)) << sig << " " << record;
    }
}

// A copy of the program beside a resources folder that was changed after
// installing: the lock and the coordinator's input lock as built, the
// coordinator script edited, node missing.
TEST(Window, ChangedInstalledFilesStopTheStartAndOfferTheDownloadPage) {
    Person person;
    auto prefix = person.dir / "install";
    auto staged = fs::path(stage_dir()) / "lib/Zembrook/vava662";
    auto resources = prefix / "lib/Zembrook/vava662";
    fs::create_directories(prefix / "bin");
    fs::copy_file(staged_exe(), prefix / "bin/zembrook-desktop");
    for (const char* file : {"resource-lock.json", "provenance/coordinator-input-lock.json"}) {
        fs::create_directories((resources / file).parent_path());
        fs::copy_file(staged / file, resources / file);
    }
    auto bundle = read_file(staged / "coordinator/localDesktopCoordinator.mjs");
    bundle.back() = bundle.back() == '\n' ? ' ' : '\n';
    write_file(resources / "coordinator/localDesktopCoordinator.mjs", bundle);

    person.env["ZEMBROOK_TEST_DIALOG_ANSWER"] = "Open the download page";
    auto run = run_child({.program = (prefix / "bin/zembrook-desktop").string(), .env = person.env, .timeout = 90s});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find("[zembrook-desktop] startup failed: pinned_coordinator_bundle_sha256_mismatch\n"),
              std::string::npos)
        << run.err;
    // Setup stopped at the check: its last mark is the return, with no step
    // after the check's. (The page's own marks may still come while the
    // dialog is up: its window was made before setup ran.)
    std::vector<std::string> setup_marks;
    for (const auto& mark : phase_marks(run.err))
        if (!mark.starts_with("main_page_")) setup_marks.push_back(mark);
    ASSERT_FALSE(setup_marks.empty()) << run.err;
    EXPECT_EQ(setup_marks.back(), "setup_returned") << run.err;
    auto dialog = json::parse(read_file(person.dir / "dialogs.jsonl"));
    // A changed pinned file is a changed installation: the installed-files dialog.
    EXPECT_EQ(dialog["buttons"], json::parse(R"(["Open the download page","Close"])"));
    EXPECT_EQ(read_file(person.dir / "opened.txt"), "https://zembrook.com\n");
}

// An installed copy of the staged program and its resources, for a person of
// its own. A start that passes the installed-files check writes the launch
// cache; a later start proves unchanged files from it.
struct Installed {
    Person person;
    fs::path prefix = person.dir / "install";
    fs::path resources = prefix / "lib/Zembrook/vava662";
    std::string program = (prefix / "bin/zembrook-desktop").string();
    fs::path cache = person.data_folder() / "runtime-launch-cache-v1.json";

    Installed() {
        fs::create_directories(prefix / "bin");
        fs::create_directories(resources.parent_path());
        fs::copy_file(staged_exe(), program);
        fs::copy(fs::path(stage_dir()) / "lib/Zembrook/vava662", resources, fs::copy_options::recursive);
        // No warm-up threads: what reads the pinned files is the start-up check alone.
        person.env["ZEMBROOK_COLD_LAUNCH_PROBE"] = "1";
    }

    // A clean start up to the passed check, then a quit; the cache is there after it.
    void start_and_quit(const char* what) {
        Running app(program, person.env, person.dir.path());
        ASSERT_TRUE(wait_until([&] { return app.err().find("startup_phase:installed_tree_verified:") != std::string::npos || !app.alive(); }, kWindowWait))
            << what;
        ASSERT_TRUE(app.alive()) << what << "\n" << app.err();
        app.signal(SIGTERM);
        ASSERT_TRUE(app.wait(30s)) << what;
        ASSERT_TRUE(fs::exists(cache)) << what << "\n" << app.err();
    }
};

// Two clean starts: the first hashes the pinned files and writes the cache,
// the second proves them from it without reading their content.
TEST(Window, ACleanStartWritesTheLaunchCacheAndAWarmStartReadsNoPinnedContent) {
    Installed installed;
    // Every pinned file but the lock copy (which each start compares with
    // the built-in text) is watched for reads of its content.
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    std::size_t watched = 0;
    for (const auto& entry : fs::recursive_directory_iterator(installed.resources))
        if (entry.is_regular_file() && entry.path().filename() != "resource-lock.json") {
            ASSERT_GE(inotify_add_watch(watch, entry.path().c_str(), IN_ACCESS), 0);
            ++watched;
        }
    ASSERT_GT(watched, 10u);
    const auto content_reads = [&] {
        int reads = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(sizeof(inotify_event) + reinterpret_cast<const inotify_event*>(buffer + at)->len))
                if (reinterpret_cast<const inotify_event*>(buffer + at)->mask & IN_ACCESS) ++reads;
        return reads;
    };

    installed.start_and_quit("cold start");
    EXPECT_GT(content_reads(), 0);  // the cold start hashed them
    auto written = read_file(installed.cache);
    EXPECT_NE(written.find("\"engine/godot/editor/godot\""), std::string::npos);
    EXPECT_EQ(fs::status(installed.cache).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    installed.start_and_quit("warm start");
    EXPECT_EQ(content_reads(), 0);  // the warm start looked at states only
    EXPECT_EQ(read_file(installed.cache), written);  // and, proving everything from it, wrote nothing
    ::close(watch);
}

// One tampering of the installed copy, made after a clean start wrote the
// launch cache (a start that proves everything from the cache leaves it as
// it was, so the next start is a warm one).
struct Tamper {
    const char* name;
    std::function<void(Installed&)> change;
    std::string line;  // the code after "startup failed: "; a prefix when it ends with ':'
};

void PrintTo(const Tamper& tamper, std::ostream* out) { *out << tamper.name; }

fs::path node_of(const Installed& i) { return i.resources / "runtime/node/bin/node"; }
fs::path engine_of(const Installed& i) { return i.resources / "engine/godot/editor/godot"; }
fs::path readme_of(const Installed& i) { return i.resources / "engine/godot/editor/share/README.txt"; }
fs::path kept_of(const Installed& i) { return i.person.dir / "kept"; }
void change_readme_in_place(Installed& i) {
    auto text = read_file(readme_of(i));
    write_file(readme_of(i), "x" + text.substr(1));
}

const Tamper kTampers[] = {
    {"ResourcesFolderIsALink",
     [](Installed& i) { fs::rename(i.resources, kept_of(i)); fs::create_directory_symlink(kept_of(i), i.resources); },
     "resource_root_untrusted"},
    {"EngineFileReplacedByALink",
     [](Installed& i) { fs::rename(engine_of(i), kept_of(i)); fs::create_symlink(kept_of(i), engine_of(i)); },
     "component_godot-app_inventory_failed:Too many levels of symbolic links (os error 40)"},
    {"NodeHardLinked", [](Installed& i) { fs::create_hard_link(node_of(i), kept_of(i)); },
     "pinned_component_node-executable_hardlink_rejected"},
    {"NamedPipeAmongTheLicences",
     [](Installed& i) { ASSERT_EQ(::mkfifo((i.resources / "licenses/fifo").c_str(), 0600), 0); },
     "installed_resource_inventory_special_entry"},
    {"EngineFileTruncated", [](Installed& i) { fs::resize_file(readme_of(i), 4); },
     "installed_component_tree_mismatch:godot-app"},
    {"EngineFileChangedInPlace", change_readme_in_place, "installed_component_tree_mismatch:godot-app"},
    {"ExtraEmptyFile", [](Installed& i) { write_file(i.resources / "engine/extra", ""); },
     "installed_resource_inventory_mismatch:"},
    {"LockOneByteDifferent",
     [](Installed& i) {
         std::string t = read_file(i.resources / "resource-lock.json");
         t[t.size() / 2] ^= 1;
         write_file(i.resources / "resource-lock.json", t);
     },
     "resource_lock_bytes_mismatch"},
    // A cache the program did not write is not used: the full proof decides.
    {"CorruptCacheAndAChangedEngineFile",
     [](Installed& i) { write_file(i.cache, "{\"schemaVersion\":"); change_readme_in_place(i); },
     "installed_component_tree_mismatch:godot-app"},
    {"CacheAsALinkAndAChangedEngineFile",
     [](Installed& i) {
         fs::remove(i.cache);
         fs::create_symlink(i.person.dir / "nowhere", i.cache);
         change_readme_in_place(i);
     },
     "installed_component_tree_mismatch:godot-app"},
};

// Every tampering of the copy stops the start with its line and status 1,
// warm cache or not. Each is its own case: every one starts the program
// twice, and a dozen starts in one case could outlast its time-out on a
// busy machine.
class TamperedResources : public testing::TestWithParam<Tamper> {};

TEST_P(TamperedResources, StopTheStartWithTheirLineEvenAfterAWarmStart) {
    const Tamper& tamper = GetParam();
    Installed installed;
    ASSERT_NO_FATAL_FAILURE(installed.start_and_quit("clean start"));
    ASSERT_NO_FATAL_FAILURE(tamper.change(installed));
    installed.person.env["ZEMBROOK_TEST_DIALOG_ANSWER"] = "Close";
    // As long as any start may take on a busy runner.
    auto run = run_child({.program = installed.program, .env = installed.person.env, .timeout = kWindowWait});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_code, 1) << run.err;
    const std::string prefix_line = "[zembrook-desktop] startup failed: " + tamper.line;
    auto at = run.err.find(prefix_line);
    ASSERT_NE(at, std::string::npos) << run.err;
    if (!tamper.line.ends_with(':')) {
        EXPECT_EQ(run.err.substr(at + prefix_line.size(), 1), "\n");
    }
}

// CTest names each case by its printed tampering (PrintTo above).
INSTANTIATE_TEST_SUITE_P(Window, TamperedResources, testing::ValuesIn(kTampers));

}  // namespace
}  // namespace zembrook::test
