// The program's own calls to the editor add-on and the game, end to end
// against the stand-in peer on a real bridge: their texts, the checks before
// sending, the debugger set-up, the last run's output and the blank frame.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "bridge/blank_frame_watch.hpp"
#include "bridge/debug_launch.hpp"
#include "bridge/editor_calls.hpp"
#include "bridge/last_run_output.hpp"
#include "bridge_fixture.hpp"
#include "bridge_peer.hpp"
#include "stderr_pipe.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::bridge {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using fakes::BridgePeer;
using fakes::PeerScript;
using fakes::ScriptedAnswer;

codec::Json json(std::string_view text) { return codec::Json::parse(text).value(); }

// A bridge with a connected stand-in editor or game answering by script.
struct Peers {
    TestBridge bridge;
    std::unique_ptr<BridgePeer> editor;
    std::unique_ptr<BridgePeer> game;

    void connect_editor(std::map<std::string, ScriptedAnswer> answers, std::uint32_t pid = 4242) {
        PeerScript s;
        s.role = "editor";
        s.token = "tok";
        s.answers = std::move(answers);
        s.after_hello = {R"({"editor":{"hello":{"pid":)" + std::to_string(pid) + R"(,"hwnd":1}}})"};
        editor = std::move(BridgePeer::connect(bridge.port(), std::move(s)).value());
        EXPECT_TRUE(eventually([&] { return bridge.state->editor_identity().has_value(); }));
    }
    void connect_game(std::map<std::string, ScriptedAnswer> answers) {
        PeerScript s;
        s.role = "game";
        s.token = bridge.state->issue_game_token();
        s.answers = std::move(answers);
        game = std::move(BridgePeer::connect(bridge.port(), std::move(s)).value());
        EXPECT_TRUE(eventually([&] { return bridge.state->game_connected(); }));
    }
    // The requests a peer received.
    static int requests(BridgePeer& peer, std::string_view method) {
        int n = 0;
        for (const auto& f : peer.record().frames) n += f.find("\"method\":\"" + std::string(method) + "\"") != std::string::npos;
        return n;
    }
};

TEST(EditorCalls, CurrentSceneIsAskedOfTheEditorOfThisProjectOnly) {
    Peers p;
    p.bridge.host->pid_projects[4242] = "/games/a";
    std::map<std::string, ScriptedAnswer> answers;
    answers["editor.scene.current"].results_in_turn = {json(R"({"scene":"  res://main.tscn "})"), json(R"({"scene":""})")};
    p.connect_editor(answers);
    EXPECT_EQ(read_editor_current_scene(p.bridge.state, "/games//a/"), "  res://main.tscn ");
    EXPECT_EQ(read_editor_current_scene(p.bridge.state, "/games/a"), std::nullopt) << "an empty scene";
    EXPECT_EQ(read_editor_current_scene(p.bridge.state, "/games/b"), std::nullopt);
    EXPECT_EQ(Peers::requests(*p.editor, "editor.scene.current"), 2) << "another project is not asked";
    EXPECT_EQ(read_editor_current_scene(nullptr, "/games/a"), std::nullopt);
}

TEST(EditorCalls, EditedSceneNamesAResPathOfTheChatsEditor) {
    Peers p;
    p.bridge.host->open = std::pair{std::string("/games/a"), std::string("chat-1")};
    std::map<std::string, ScriptedAnswer> answers;
    answers["editor.ping"].results_in_turn = {json(R"({"editedScene":"  res://levels/one.tscn\n"})"),
                                              json(R"({"editedScene":"res:/"})"), json(R"({"editedScene":"a.tscn"})")};
    p.connect_editor(answers);
    EXPECT_EQ(read_editor_edited_scene(p.bridge.state, "chat-1"), "res://levels/one.tscn");
    EXPECT_EQ(read_editor_edited_scene(p.bridge.state, "chat-1"), std::nullopt);
    EXPECT_EQ(read_editor_edited_scene(p.bridge.state, "chat-1"), std::nullopt);
    EXPECT_EQ(read_editor_edited_scene(p.bridge.state, "chat-2"), std::nullopt);
    EXPECT_EQ(Peers::requests(*p.editor, "editor.ping"), 3);

    Peers q;
    q.bridge.host->open = std::pair{std::string("/games/a"), std::string("chat-1")};
    q.connect_editor({{"editor.ping", fakes::fail_with(json(R"({"code":"busy"})"))}});
    StderrPipe err;
    ASSERT_TRUE(err.ok());
    EXPECT_EQ(read_editor_edited_scene(q.bridge.state, "chat-1"), std::nullopt);
    EXPECT_TRUE(err.wait_for("editor_open_scene_unanswered:Answered({\"code\":\"busy\"})\n", 5s)) << err.other_lines();
}

TEST(EditorCalls, GameRequestsWordTheirFailures) {
    Peers p;
    EXPECT_EQ(request_game_capture(nullptr, "game.see.pick", json("{}")).error(), "game_capture_no_game");
    EXPECT_EQ(request_game_capture(p.bridge.state, "game.see.pick", json("{}")).error(), "game_capture_no_game");
    EXPECT_EQ(request_running_game(nullptr, "game.tune.list", json("{}"), 4s).error(),
              "game_not_running: The app's line to the game is not open.");
    EXPECT_EQ(request_running_game(p.bridge.state, "game.tune.list", json("{}"), 4s).error(),
              "game_not_running: No game is running. Press Play.");
    std::map<std::string, ScriptedAnswer> answers;
    answers["game.see.pick"] = fakes::fail_with(json(R"({"code":"off_screen","message":"Outside."})"));
    answers["game.see.shot"] = fakes::fail_with(json(R"({"detail":1})"));
    answers["game.tune.set"] = fakes::fail_with(json(R"({"message":"No."})"));
    answers["game.tune.list"] = fakes::answer_with(json(R"({"knobs":[]})"));
    answers["game.tune.clear"].mode = ScriptedAnswer::Mode::never;
    p.connect_game(answers);
    EXPECT_EQ(request_game_capture(p.bridge.state, "game.see.pick", json("{}")).error(), "off_screen: Outside.");
    EXPECT_EQ(request_game_capture(p.bridge.state, "game.see.shot", json("{}")).error(), "game_capture_failed: ");
    EXPECT_EQ(request_running_game(p.bridge.state, "game.tune.set", json("{}"), 4s).error(), "game_refused: No.");
    EXPECT_EQ(request_running_game(p.bridge.state, "game.tune.list", json("{}"), 4s).value().dump(), R"({"knobs":[]})");
    EXPECT_EQ(request_running_game(p.bridge.state, "game.tune.clear", json("{}"), 1500ms).error(),
              "tune_timed_out: The game did not answer within 1 s.");

    // A game held in the debugger is not asked.
    p.connect_editor({});
    p.editor->send_text(R"({"editor":{"debuggerHold":{"hold":{"reason":"breakpoint"}}}})");
    ASSERT_TRUE(eventually([&] { return p.bridge.state->editor_debugger_hold().has_value(); }));
    EXPECT_EQ(request_running_game(p.bridge.state, "game.tune.list", json("{}"), 4s).error(),
              "paused_in_debugger: The game is stopped in Godot's debugger. Continue it there.");
    EXPECT_EQ(Peers::requests(*p.game, "game.tune.list"), 1);
}

TEST(EditorCalls, EditorContextRequestsGiveTheirTexts) {
    Peers p;
    EXPECT_EQ(request_editor_context(p.bridge.state, "/g", "editor.view.screenshot", json("{}")).error(),
              "editor_context_no_editor");
    EXPECT_EQ(capture_game_for_editor_context(p.bridge.state, "/g").error(), "editor_context_no_game");
    p.bridge.host->pid_projects[4242] = "/games/a";
    std::map<std::string, ScriptedAnswer> answers;
    answers["editor.context.errors"] = fakes::fail_with(json(R"({"code":"no_debugger","message":"x"})"));
    answers["editor.view.screenshot"] = fakes::fail_with(json(R"({"code":"view_not_showing"})"));
    answers["editor.view.other"] = fakes::fail_with(json(R"({"message":"Broke."})"));
    answers["editor.view.fine"] = fakes::answer_with(json(R"({"png":"..."})"));
    p.connect_editor(answers);
    EXPECT_EQ(request_editor_debugger_errors(p.bridge.state, "/games/a").error(), "editor_context_no_debugger");
    EXPECT_EQ(request_editor_context(p.bridge.state, "/games/a", "editor.view.screenshot", json("{}")).error(),
              "editor_context_view_not_open");
    EXPECT_EQ(request_editor_context(p.bridge.state, "/games/a", "editor.view.other", json("{}")).error(),
              "editor_context_failed: : Broke.");
    EXPECT_EQ(request_editor_context(p.bridge.state, "/games/a", "editor.view.fine", json("{}")).value().dump(),
              R"({"png":"..."})");
    EXPECT_EQ(request_editor_context(p.bridge.state, "/games/b", "editor.view.fine", json("{}")).error(),
              "editor_context_editor_on_another_game");

    p.connect_game({{"game.see.screenshot", fakes::answer_with(json(R"({"png":"g"})"))}});
    set_running_game_project("/games/a");
    EXPECT_EQ(capture_game_for_editor_context(p.bridge.state, "/games/b").error(), "editor_context_game_is_another_game");
    EXPECT_EQ(capture_game_for_editor_context(p.bridge.state, "/games/a").value().dump(), R"({"png":"g"})");
    EXPECT_NE(p.game->wait_for_frame(R"("params":{"format":"png","max_size":1920})"), std::nullopt);
    p.editor->send_text(R"({"editor":{"debuggerHold":{"hold":{}}}})");
    ASSERT_TRUE(eventually([&] { return p.bridge.state->editor_debugger_hold().has_value(); }));
    EXPECT_EQ(capture_game_for_editor_context(p.bridge.state, "/games/a").error(), "editor_context_game_paused");
    // The editor's own requests do not care about the hold; a gone editor
    // is the default text at once.
    p.editor.reset();
    ASSERT_TRUE(eventually([&] { return !p.bridge.state->editor_connected(); }));
    EXPECT_EQ(request_editor_context(p.bridge.state, "/games/a", "editor.view.fine", json("{}")).error(),
              "editor_context_no_editor");
}

TEST(EditorCalls, PingGameKeepsDisplayAndFrame) {
    Peers p;
    EXPECT_EQ(ping_game(p.bridge.state), std::nullopt) << "no game token was ever issued";
    std::map<std::string, ScriptedAnswer> answers;
    answers["game.ping"].results_in_turn = {
        json(R"({"display":{"w":1},"frame":{"fps":60},"engine":{"videoAdapter":"  GPU  ","videoAdapterType":" "},"x":1})"),
        json(R"({"frame":3,"engine":{"videoAdapter":"GPU"}})"), json(R"({"other":1})")};
    p.connect_game(answers);
    EXPECT_EQ(ping_game(p.bridge.state)->dump(), R"({"display":{"w":1},"frame":{"fps":60,"videoAdapter":"GPU"}})");
    EXPECT_EQ(ping_game(p.bridge.state)->dump(), R"({"frame":3})");
    EXPECT_EQ(ping_game(p.bridge.state), std::nullopt);
}

TEST(EditorCalls, SameFolderByComponentsOrByLinks) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "a/b");
    std::filesystem::create_directory_symlink(dir.path() / "a/b", dir.path() / "link");
    EXPECT_TRUE(is_same_folder("/a/b/", "/a//b"));
    EXPECT_TRUE(is_same_folder("/a/./b", "/a/b"));
    EXPECT_TRUE(is_same_folder((dir.path() / "a/b").string(), (dir.path() / "link").string()));
    EXPECT_FALSE(is_same_folder("/nowhere/x", "/nowhere/y"));
}

// ---- the debugger's launch set-up ------------------------------------------------------

TEST(DebugLaunch, TurnsTheEditorsAnswerIntoArguments) {
    struct Case {
        std::string_view reply;
        bool full;
        std::vector<std::string> engine;
        std::vector<std::string> user;
    };
    const std::vector<std::string> none;
    const Case cases[] = {
        {R"({"uri":"tcp://127.0.0.1:6007"})", true, {"--remote-debug", "tcp://127.0.0.1:6007", "--ignore-error-breaks"}, none},
        {R"({"uri":"tcp://127.0.0.1:6007","breakpoints":["res://a.gd:3"]})", false,
         {"--remote-debug", "tcp://127.0.0.1:6007", "--skip-breakpoints", "--ignore-error-breaks"}, none},
        {R"({"uri":"tcp://127.0.0.1:6007","ignoreErrorBreaks":false,"skipBreakpoints":true,
             "breakpoints":["res://a b.gd:12","res://a.gd","res://a.gd:","res://a.gd:x1","user://a.gd:3","res://a,b.gd:3","res://a:b.gd:7",5],
             "debugFlags":["--debug-collisions","--debug-collisions","--debug-fps"],
             "pluginArgs":["--verbose","--","level=2","--","x",7]})",
         true,
         {"--remote-debug", "tcp://127.0.0.1:6007", "--breakpoints", "res://a%20b.gd:12,res://a:b.gd:7", "--skip-breakpoints",
          "--debug-collisions", "--verbose"},
         {"level=2", "--", "x"}},
        {R"({"uri":"tcp://127.0.0.1:6007","pluginArgs":["++","a"]})", true,
         {"--remote-debug", "tcp://127.0.0.1:6007", "--ignore-error-breaks"}, {"a"}},
    };
    for (const auto& c : cases) {
        auto setup = read_debug_launch_setup(json(c.reply), c.full, nullptr);
        ASSERT_TRUE(setup) << c.reply;
        EXPECT_EQ(setup->engine_args, c.engine) << c.reply;
        EXPECT_EQ(setup->user_args, c.user) << c.reply;
    }
    for (std::string_view uri : {"tcp://127.0.0.1:0", "tcp://127.0.0.1:65536", "tcp://10.0.0.1:6007",
                                 "tcp://127.0.0.1:6007/", "tcp://127.0.0.1:"})
        EXPECT_FALSE(read_debug_launch_setup(json(R"({"uri":")" + std::string(uri) + "\"}"), true, nullptr)) << uri;

    // Breakpoints stop before the first that would pass 7999 characters.
    std::string list = "[";
    std::string one = "res://" + std::string(990, 'p') + ".gd:1";  // 1001 characters
    for (int i = 0; i < 9; ++i) list += std::string(i ? "," : "") + "\"" + one + "\"";
    auto long_setup = read_debug_launch_setup(json(R"({"uri":"tcp://127.0.0.1:1","breakpoints":)" + list + "]}"), true, nullptr);
    EXPECT_EQ(long_setup->engine_args[3].size(), 7u * 1001 + 6) << "seven breakpoints and their commas";

    // Instances: the reader's entries, the first as the main part.
    InstanceReader reader = [](const codec::Json& item, const std::vector<std::string>& engine, const PluginArgs& plugin) {
        std::vector<std::string> features;
        if (const auto* f = item.find("features"); f && f->as_array())
            for (const auto& x : *f->as_array()) features.push_back(*x.as_string());
        return std::optional(build_debug_launch_entry(engine, plugin, {}, {}, features));
    };
    auto instances = read_debug_launch_setup(
        json(R"({"uri":"tcp://127.0.0.1:1","instances":[{"features":["a"]},{"features":["b"]}]})"), true, reader);
    EXPECT_EQ(instances->features, std::vector<std::string>{"a"});
    ASSERT_EQ(instances->extra_instances.size(), 1u);
    EXPECT_EQ(instances->extra_instances[0].features, std::vector<std::string>{"b"});
}

TEST(DebugLaunch, AsksTheEditorUnlessTheRunWasReceived) {
    Peers p;
    p.connect_editor({{"editor.debug.listen", fakes::answer_with(json(R"({"uri":"tcp://127.0.0.1:6007"})"))}});
    EXPECT_EQ(debug_listen(p.bridge.state, 2s, 2, nullptr), std::nullopt);
    EXPECT_EQ(Peers::requests(*p.editor, "editor.debug.listen"), 0);
    auto setup = debug_listen(p.bridge.state, 2s, 255, nullptr);
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->engine_args.back(), "--ignore-error-breaks");
    EXPECT_EQ(setup->engine_args[2], "--skip-breakpoints") << "nothing watched: not a pressed Play";

    Peers q;
    StderrPipe err;
    ASSERT_TRUE(err.ok());
    EXPECT_EQ(debug_listen(q.bridge.state, 2s, 0, nullptr), std::nullopt);
    EXPECT_TRUE(err.wait_for("editor_debugger_unanswered:NotConnected\n", 5s)) << err.other_lines();
}

// ---- the last run's output -----------------------------------------------------------

struct LogCase {
    std::string log;
    std::string_view expected;  // the answer without startedAt and endedAt
};

std::string without_times(codec::Json answer) {
    answer.as_object()->erase("startedAt");
    answer.as_object()->erase("endedAt");
    return answer.dump();
}

TEST(LastRunOutput, ReadsTheTailAndItsEndMarker) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / ".zembrook");
    const auto log_path = dir.path() / ".zembrook/last-run.log";
    std::string big;  // 700 lines of 100 bytes: the tail begins inside a line
    for (int i = 0; i < 700; ++i) big += std::string(99, 'a') + "\n";
    std::string exact = std::string(65535, 'b') + "\n";
    const LogCase cases[] = {
        {"hello\r\nworld\nzembrook-run-end exit=-11 reason=crashed asked_by=x\n",
         R"({"bytes":65,"ended":true,"exit":"-11","exitCode":-11,"reason":"crashed","running":false,"text":"hello\nworld","truncated":false})"},
        {"a\nzembrook-run-end exit=0 reason=a\nb\n   zembrook-run-end exit=oops\nzembrook-run-end\n",
         R"({"bytes":84,"ended":true,"exit":"oops","exitCode":null,"reason":"","running":false,"text":"a\nb\nzembrook-run-end","truncated":false})"},
        {"zembrook-run-end reason=stop\n",
         R"({"bytes":29,"ended":true,"exit":"","exitCode":null,"reason":"stop","running":false,"text":"","truncated":false})"},
        {"still going\n",
         R"({"bytes":12,"ended":false,"exit":null,"exitCode":null,"reason":null,"running":false,"text":"still going","truncated":false})"},
    };
    for (const auto& c : cases) {
        std::ofstream(log_path, std::ios::trunc) << c.log;
        auto answer = read_last_run_output(nullptr, dir.path().string());
        ASSERT_TRUE(answer) << c.log;
        EXPECT_EQ(without_times(*answer), c.expected) << c.log;
    }
    std::ofstream(log_path, std::ios::trunc) << big;
    auto truncated = read_last_run_output(nullptr, dir.path().string()).value();
    EXPECT_EQ(truncated.find("bytes")->as_u64(), 70000u);
    EXPECT_EQ(truncated.find("truncated")->as_bool(), true);
    EXPECT_EQ(truncated.find("text")->as_string()->size(), 655u * 100 - 1) << "the cut first line is dropped";
    std::ofstream(log_path, std::ios::trunc) << exact;
    auto whole = read_last_run_output(nullptr, dir.path().string()).value();
    EXPECT_EQ(whole.find("truncated")->as_bool(), false);
    EXPECT_EQ(whole.find("text")->as_string()->size(), 65535u);
    std::ofstream(log_path, std::ios::trunc) << "x\nzembrook-run-end exit=1\n";
    EXPECT_TRUE(read_last_run_output(nullptr, dir.path().string()).value().find("endedAt")->is_u64());
}

TEST(LastRunOutput, OnlyARegularFileCountsAsARun) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / ".zembrook");
    const auto log_path = dir.path() / ".zembrook/last-run.log";
    EXPECT_EQ(read_last_run_output(nullptr, dir.path().string()).error(), "editor_context_no_run");
    std::ofstream(dir.path() / "elsewhere.log") << "secret\n";
    std::filesystem::create_symlink(dir.path() / "elsewhere.log", log_path);
    EXPECT_EQ(read_last_run_output(nullptr, dir.path().string()).error(), "editor_context_no_run");
    std::filesystem::remove(log_path);
    ASSERT_EQ(::mkfifo(log_path.c_str(), 0600), 0);
    // A pipe nobody writes to would block a plain open; here it is refused.
    EXPECT_EQ(read_last_run_output(nullptr, dir.path().string()).error(), "editor_context_no_run");
}

TEST(LastRunOutput, ARunOfThisProjectStillGoingIsRunning) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / ".zembrook");
    Peers p;
    p.connect_game({});
    std::ofstream(dir.path() / ".zembrook/last-run.log") << "started\n";
    // File times come from the kernel's coarse clock and may read a little
    // before the run's start taken just now; a game writes its log later.
    std::filesystem::last_write_time(dir.path() / ".zembrook/last-run.log",
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(2));
    set_running_game_project(dir.path().string());
    auto answer = read_last_run_output(p.bridge.state, dir.path().string()).value();
    EXPECT_EQ(answer.find("running")->as_bool(), true);
    EXPECT_TRUE(answer.find("startedAt")->is_i64());
    EXPECT_TRUE(answer.find("endedAt")->is_null());
    set_running_game_project("/another/game");
    answer = read_last_run_output(p.bridge.state, dir.path().string()).value();
    EXPECT_EQ(answer.find("running")->as_bool(), false);
    EXPECT_TRUE(answer.find("startedAt")->is_null());
}

// ---- the blank frame ---------------------------------------------------------------------

TEST(BlankFrameWatch, TellsOfTwoEqualFlatFramesOnly) {
    struct Case {
        std::vector<std::string_view> frames;
        bool told;
    };
    const Case cases[] = {
        {{R"({"flat":"#101010"})", R"({"flat":"#101010"})"}, true},
        {{R"({"flat":"#ABCDEF"})", R"({"flat":"#abcdef"})"}, false},
    };
    for (const auto& c : cases) {
        Peers p;
        std::map<std::string, ScriptedAnswer> answers;
        for (auto f : c.frames) answers["game.see.screenshot"].results_in_turn.push_back(json(f));
        p.connect_game(answers);
        std::vector<std::string> told, recorded;
        watch_play_frame_blank(
            p.bridge.state, {"chat-1", "ctx", "press"},
            [&](const PlayFrameBlank& e) -> Status {
                told.push_back(codec::write(e));
                return {};
            },
            [&](std::string_view name, codec::Json props, const std::string& context) {
                recorded.push_back(std::string(name) + " " + props.dump() + " " + context);
            });
        if (c.told) {
            EXPECT_EQ(told, std::vector<std::string>{R"({"chatId":"chat-1","colour":"#101010","startedBy":"press"})"});
            EXPECT_EQ(recorded, std::vector<std::string>{
                                    R"(desktop.play_frame_blank {"colour":"#101010","secondsAfterReady":5,"startedBy":"press"} ctx)"});
        } else {
            EXPECT_TRUE(told.empty());
            EXPECT_TRUE(recorded.empty());
        }
        EXPECT_NE(p.game->wait_for_frame(R"("params":{"format":"jpeg","max_size":64})"), std::nullopt);
    }
    for (std::string_view flat : {R"({"flat":"#10101"})", R"({"flat":"#10101g"})", R"({"flat":"101010x"})", "{}"})
        EXPECT_FALSE(read_flat_frame_colour(json(flat))) << flat;
}

}  // namespace
}  // namespace zembrook::bridge
