// The engine probe: reading the probe script's output, the help flags, the
// tier, the stored record, and whole probes of the stand-in Godot (the run
// order, the private HOME, the memo and the stored record).

#include "engines/engine_probe.hpp"

#include <gtest/gtest.h>

#include "engine_fixture.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;
using test::EngineFixture;

std::string described(const ProbeComponents& components) {
    std::string out;
    for (const auto& [name, result] : components)
        out += name + "=" + (result.loads ? "loads" : "fails:" + result.line.value_or("<none>")) + "\n";
    return out;
}

TEST(ProbeOutput, AttributesErrorLinesToTheirCapability) {
    struct Case {
        std::string_view output;
        std::string_view components;
        bool done;
    };
    const Case cases[] = {
        {"ZEMBROOK_PROBE_BEGIN a\r\nZEMBROOK_PROBE_END a loads\nZEMBROOK_PROBE_DONE\n", "a=loads\n", true},
        {"ZEMBROOK_PROBE_BEGIN a\nSCRIPT ERROR: Parse Error: x\n   at: GDScript::reload (res://a.gd:3)\nZEMBROOK_PROBE_END a fails\n",
         "a=fails:Parse Error: x (res://a.gd:3)\n", false},
        // Cascade lines give way to the real cause, or stand when alone.
        {"ZEMBROOK_PROBE_BEGIN a\nSCRIPT ERROR: Could not resolve b.gd\nSCRIPT ERROR: Identifier y not declared\nZEMBROOK_PROBE_END a fails\n",
         "a=fails:Identifier y not declared\n", false},
        {"ZEMBROOK_PROBE_BEGIN a\nSCRIPT ERROR: Failed to compile depended scripts\nZEMBROOK_PROBE_END a fails\n",
         "a=fails:Failed to compile depended scripts\n", false},
        // An "at:" line without a res:// place ends the error unchanged.
        {"ZEMBROOK_PROBE_BEGIN a\nSCRIPT ERROR: e\nat: native code\nat: x (res://z.gd)\nZEMBROOK_PROBE_END a fails\n",
         "a=fails:e\n", false},
        {"ZEMBROOK_PROBE_BEGIN a\nZEMBROOK_PROBE_END a fails\nZEMBROOK_PROBE_CLASS webview fails\nZEMBROOK_PROBE_CLASS nospace\n",
         "a=fails:Godot could not load this script.\nwebview=fails:This Godot does not register the class.\n", false},
        // A BEGIN forgets what came before; a name told twice keeps the later.
        {"SCRIPT ERROR: old\nZEMBROOK_PROBE_BEGIN a\nZEMBROOK_PROBE_END a fails\nZEMBROOK_PROBE_END a loads\n", "a=loads\n", false},
    };
    for (const auto& c : cases) {
        auto out = read_probe_output(c.output);
        EXPECT_EQ(described(out.components), c.components) << c.output;
        EXPECT_EQ(out.done, c.done) << c.output;
    }
}

TEST(ProbeOutput, HelpFlagsTierAndTopics) {
    auto flags = read_probe_help_flags("  \x1b[1m--wid\x1b[0m <id>  --import\t--log-file=x  --check-only,\n");
    EXPECT_EQ(flags, (std::map<std::string, bool>{{"--check-only", false}, {"--dump-extension-api-with-docs", false},
                                                  {"--import", true}, {"--log-file", false}, {"--wid", true},
                                                  {"--write-movie", false}}));

    ProbeComponents all;
    for (std::string_view name : {"editor_plugin", "chat_dock", "editor_agent", "play_shell", "game_agent",
                                  "video_autopilot", "settings_applier", "world_runtime", "builder_native", "rooms",
                                  "webview"})
        all[std::string(name)] = {true, std::nullopt};
    auto without = [&](std::string_view name) {
        auto c = all;
        c[std::string(name)].loads = false;
        return c;
    };
    std::map<std::string, bool> wid{{"--wid", true}}, no_wid{{"--wid", false}};
    struct Case {
        bool done;
        ProbeComponents components;
        std::map<std::string, bool> flags;
        std::string_view tier;
    };
    const Case cases[] = {
        {false, all, wid, "files"},
        {true, all, no_wid, "everything"},
        {true, without("webview"), wid, "live"},
        {true, without("webview"), no_wid, "run"},
        {true, without("game_agent"), wid, "run"},
        {true, {}, wid, "run"},
    };
    for (const auto& c : cases) EXPECT_EQ(decide_probe_tier(c.done, c.components, c.flags), c.tier) << described(c.components);

    EXPECT_EQ(module_topic("extends Node\nconst TOPIC := \"\" + \"scene\"\n"), "scene");
    EXPECT_EQ(module_topic("  const TOPIC = \"indented\"\n"), std::nullopt);
    EXPECT_EQ(module_topic("# const TOPIC = \"x\"\n"), std::nullopt);
}

TEST(ProbeRecord, ReadsStrictlyAsStored) {
    const std::string base = R"("schemaVersion":"zembrook.engineProbe.v5","version":"4.7.2","appVersion":"3.7.8",)"
                             R"("flags":{"--wid":false,"--wid":true},"components":{"a":{"loads":true},"b":{"loads":false,"line":null}})";
    auto read = codec::read<EngineProbe>("{" + base + R"(,"tier":"run","extra":[1]})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->flags.at("--wid"), true);
    EXPECT_EQ(read->components.at("b"), (ProbeResult{false, std::nullopt}));
    EXPECT_EQ(codec::read<EngineProbe>("{" + base + "}").error(), "missing field `tier` at line 1 column 185");
    EXPECT_TRUE(codec::read<EngineProbe>("{" + base + R"(,"tier":"run","tier":"run"})").error().starts_with("duplicate field `tier`"));
    EXPECT_FALSE(codec::read<EngineProbe>(R"({"schemaVersion":"x","version":"4","appVersion":"3","flags":{},)"
                                          R"("components":{"a":{"loads":"true"}},"tier":"run"})"));
}

// The stand-in loads every script and registers no class: its probe names
// the tier "run" and the four native classes as what fails.
TEST(EngineProbeRun, ProbesTheStandInInOrderWithAPrivateHome) {
    EngineFixture f;
    f.godot.behave("probe_fails=video_autopilot\nprobe_error=Parse Error: Identifier \"Movie\" not declared.\n");
    auto probe = probe_godot_engine(f.engine(), f.folders());
    ASSERT_TRUE(probe) << probe.error();

    auto calls = f.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"--help"}));
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"--headless", "--editor", "--path", ".", "--import"}));
    EXPECT_EQ(calls[2].args,
              (std::vector<std::string>{"--headless", "--path", ".", "--script", "res://zembrook_probe.gd"}));
    const std::string digest = *hash_engine_executable(f.godot.exe());
    const fs::path project = f.data() / "engine-probe" / ("project-" + digest.substr(0, 12));
    for (const auto& call : calls) {
        EXPECT_EQ(fs::path(call.cwd), project);
        EXPECT_EQ(call.env_value("HOME"), project.string() + "-profile");
        EXPECT_EQ(call.env_value("APPDATA"), project.string() + "-profile/Roaming");
        EXPECT_EQ(call.env_value("LOCALAPPDATA"), project.string() + "-profile/Local");
    }

    EXPECT_EQ(probe->tier, "run");
    EXPECT_EQ(probe->version, "4.7.2");
    EXPECT_EQ(probe->flags.at("--import"), true);
    EXPECT_EQ(probe->flags.at("--wid"), false);
    EXPECT_EQ(described(probe->components),
              "builder_native=fails:This Godot does not register the class.\n"
              "chat_dock=loads\neditor_agent=loads\neditor_agent.scene=loads\neditor_plugin=loads\n"
              "game_agent=loads\ngame_agent.audio=loads\ngame_agent.codec=loads\ngame_agent.condition=loads\n"
              "game_agent.controls=loads\ngame_agent.eval=loads\ngame_agent.exits=loads\ngame_agent.input=loads\n"
              "game_agent.path=loads\ngame_agent.pictures=loads\ngame_agent.signals=loads\ngame_agent.stats=loads\n"
              "game_agent.steer=loads\ngame_agent.time=loads\ngame_agent.tree=loads\ngame_agent.tune=loads\n"
              "game_agent.verify=loads\n"
              "idiom.get_gravity=loads\nidiom.is_not=loads\nidiom.look_at_modifier=loads\nidiom.screen_relative=loads\n"
              "idiom.tile_map_layer=loads\nidiom.two_bone_ik=loads\nidiom.typed_dictionary=loads\nidiom.variadic=loads\n"
              "play_shell=loads\n"
              "rooms=fails:This Godot does not register the class.\nsettings_applier=loads\n"
              "steam_editor=loads\n"
              "video_autopilot=fails:Parse Error: Identifier \"Movie\" not declared. (res://zembrook_devlog_autopilot.gd:1)\n"
              "webview=fails:This Godot does not register the class.\n"
              "world_runtime=fails:This Godot does not register the class.\n");

    // What the probe project held: the add-on without its ".test." file,
    // the staged game-side files, and only its own project.godot.
    EXPECT_TRUE(fs::exists(project / "addons/zembrook_editor/agent/scene_tools.gd"));
    EXPECT_FALSE(fs::exists(project / "addons/zembrook_editor/agent/scene_tools.test.gd"));
    EXPECT_TRUE(fs::exists(project / "stage_generated/zembrook_builder/bin/libzembrook_builder.linux.release.x86_64.so"));
    EXPECT_TRUE(fs::exists(project / "zembrook_idioms/variadic.gd"));
    EXPECT_EQ(test::read_file(project / "project.godot"),
              "config_version=5\n\n[application]\n\nconfig/name=\"Zembrook engine probe\"\n"
              "config/features=PackedStringArray(\"4.7\")\n");
    const std::string list = test::read_file(project / "zembrook_probe_list.txt");
    EXPECT_TRUE(list.starts_with("script|editor_plugin|res://addons/zembrook_editor/plugin.gd\n")) << list;
    EXPECT_NE(list.find("\nclass|webview|WebView\nscript|idiom.typed_dictionary|res://zembrook_idioms/typed_dictionary.gd\n"),
              std::string::npos);
    EXPECT_NE(list.find("\nscript|editor_agent.scene|res://addons/zembrook_editor/agent/scene_tools.gd\nscript|game_agent.codec|"),
              std::string::npos);
    EXPECT_FALSE(list.ends_with("\n"));

    // The stored record, and the memo: a second probe runs nothing.
    const fs::path record = f.data() / "engine-probe" /
                            (digest + "-3.7.8-" + program_files_fingerprint(f.addon()) + ".json");
    auto stored = codec::read<EngineProbe>(test::read_file(record));
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(*stored, *probe);
    EXPECT_EQ(stored->components.at("steam_editor").line, "Zembrook's GodotSteam is not in this build.");
    EXPECT_EQ(*probe_godot_engine(f.engine(), f.folders()), *probe);
    EXPECT_EQ(f.calls().size(), 3u);
}

// The add-on the program ships (the staged resources) is what the probe
// copies and tests, its topic module included.
TEST(EngineProbeRun, TheStagedEditorAddOnIsWhatTheProbeLoads) {
    EngineFixture f;
    const char* stage = std::getenv("ZEMBROOK_STAGE_DIR");
    ASSERT_NE(stage, nullptr);
    auto probe = probe_godot_engine(f.engine(), {f.data(), fs::path(stage) / "lib/Zembrook/vava662"});
    ASSERT_TRUE(probe) << probe.error();
    EXPECT_EQ(probe->tier, "run");
    for (std::string_view name : {"editor_plugin", "chat_dock", "editor_agent", "editor_agent.scene"})
        EXPECT_TRUE(probe->components.contains(std::string(name)) && probe->components.at(std::string(name)).loads) << name;
}

TEST(EngineProbeRun, StoredRecordsAreSharedByContentAndRedoneWhenCorrupt) {
    EngineFixture f;
    ASSERT_TRUE(probe_godot_engine(f.engine(), f.folders()));
    ASSERT_EQ(f.calls().size(), 3u);

    // The same bytes at another path: hashed again, the record reused.
    fs::path second = f.godot.root() / "second" / "godot";
    fs::create_directories(second.parent_path());
    fs::copy_file(f.godot.exe(), second);
    fs::create_symlink(f.godot.state(), second.parent_path() / "fake-godot-state");
    auto engine = f.engine();
    engine.engine = {second, *process::read_engine_file_identity(second), false, {}};
    ASSERT_TRUE(probe_godot_engine(engine, f.folders()));
    EXPECT_EQ(f.calls().size(), 3u);

    // A damaged record, or one of another schema, is probed again.
    const std::string digest = *hash_engine_executable(second);
    const fs::path record = f.data() / "engine-probe" /
                            (digest + "-3.7.8-" + program_files_fingerprint(f.addon()) + ".json");
    for (std::string damaged : {std::string("{\"schemaVersion\":"),
                                std::string(R"({"schemaVersion":"zembrook.engineProbe.v4","version":"4.7.2","appVersion":"3.7.8","flags":{},"components":{},"tier":"everything"})")}) {
        test::write_file(record, damaged);
        fs::last_write_time(second, fs::last_write_time(second) + std::chrono::seconds(5));
        engine.engine.identity = *process::read_engine_file_identity(second);
        auto redone = probe_godot_engine(engine, f.folders());
        ASSERT_TRUE(redone) << redone.error();
        EXPECT_EQ(redone->schema_version, kEngineProbeSchema);
    }
    EXPECT_EQ(f.calls().size(), 9u);
}

TEST(EngineProbeRun, TiersOfTheStandIn) {
    struct Case {
        std::string behaviour;
        std::string tier;
    };
    const Case cases[] = {
        {"probe_classes=all\n", "everything"},
        {"probe_classes=all\nprobe_no_done=1\n", "files"},
        {"probe_stop_after=3\n", "files"},
        {"help=Usage: --wid <id> --import\n", "live"},
        {"help=Usage: --wid <id>\nprobe_fails=editor_agent\n", "run"},
    };
    for (const auto& c : cases) {
        EngineFixture f;
        f.godot.behave(c.behaviour);
        auto probe = probe_godot_engine(f.engine(), f.folders());
        ASSERT_TRUE(probe) << c.behaviour << probe.error();
        EXPECT_EQ(probe->tier, c.tier) << c.behaviour;
    }
    // Without "--import" in its help the editor pass only quits.
    EngineFixture f;
    f.godot.behave("help=Usage: --headless\n");
    ASSERT_TRUE(probe_godot_engine(f.engine(), f.folders()));
    EXPECT_EQ(f.calls()[1].args, (std::vector<std::string>{"--headless", "--editor", "--path", ".", "--quit"}));
}

TEST(EngineProbeRun, Godot3IsNeverRunAndFailuresStoreNothing) {
    EngineFixture f;
    auto godot3 = probe_godot_engine(f.engine("3.6", 3, 6), f.folders());
    ASSERT_TRUE(godot3) << godot3.error();
    EXPECT_TRUE(f.calls().empty());
    EXPECT_EQ(godot3->tier, "run");
    EXPECT_EQ(godot3->components.size(), 11u);
    EXPECT_EQ(godot3->components.at("webview"), (ProbeResult{false, "Godot 3 runs none of Zembrook's Godot 4 scripts."}));
    EXPECT_EQ(godot3->flags.size(), 6u);

    EngineFixture g;
    struct Case {
        EngineWorkFolders folders;
        std::string error;
    };
    const Case cases[] = {
        {{std::nullopt, g.runtime()}, "engine_probe_unavailable: the app's data folder is not known yet."},
        {{g.data(), std::nullopt}, "engine_probe_unavailable: the app's runtime folder is not known yet."},
        {{g.data(), g.data()}, "engine_probe_unavailable: editor_addon_source_missing"},
    };
    for (const auto& c : cases) EXPECT_EQ(probe_godot_engine(g.engine(), c.folders).error(), c.error);
    g.godot.behave("hang=1\n");
    auto hung = run_engine_probe_process(g.godot.engine(), *open_project_root(g.data().string()), g.data() / "p",
                                         {"--help"}, 1);
    EXPECT_EQ(hung.error(), "engine_probe_timed_out: the engine ran past 1 s.");
    EXPECT_TRUE(g.godot.leftovers().empty());
    // Nothing was stored for the probes that failed.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(g.data() / "engine-probe", ec))
        EXPECT_NE(entry.path().extension(), ".json") << entry.path();
}

// The fingerprint covers the shipped add-on (not its ".test." files) and
// the game-side texts, so a changed add-on names a new record file.
TEST(EngineProbeRun, FingerprintFollowsTheShippedFiles) {
    EngineFixture f;
    const std::string first = compute_program_files_fingerprint(f.addon());
    EXPECT_EQ(first.size(), 16u);
    EXPECT_EQ(first, compute_program_files_fingerprint(f.addon()));
    EXPECT_NE(first, compute_program_files_fingerprint(std::nullopt));
    test::write_file(f.addon() / "agent/scene_tools.test.gd", "changed\n");
    EXPECT_EQ(first, compute_program_files_fingerprint(f.addon()));
    test::write_file(f.addon() / "plugin.gd", "@tool\nextends EditorPlugin\n# changed\n");
    EXPECT_NE(first, compute_program_files_fingerprint(f.addon()));
}

TEST(EngineProbeQueries, CapabilitiesAndAgentTopics) {
    auto probe = godot3_engine_probe("4.7");
    for (auto& [name, result] : probe.components) result.loads = true;
    probe.components["editor_agent.scene"] = {false, "x"};
    probe.components["game_agent.tune"] = {false, "y"};
    probe.components["game_agent."] = {false, "z"};
    EXPECT_TRUE(has_native_play_capabilities(probe));
    EXPECT_TRUE(has_editor_chat_capabilities(probe));
    EXPECT_EQ(list_unloadable_agent_modules(probe), (std::vector<std::string>{"editor_agent.scene", "game_agent.tune"}));
    probe.components["world_runtime"].loads = false;
    probe.components["webview"].loads = false;
    EXPECT_FALSE(has_native_play_capabilities(probe));
    EXPECT_FALSE(has_editor_chat_capabilities(probe));
    EXPECT_TRUE(probe_has_editor_agent(probe));
    EXPECT_EQ(list_unloadable_agent_modules(probe), (std::vector<std::string>{"editor_agent.scene"}));

    Result<EngineProbe> known = probe, failed = std::unexpected(std::string("engine_probe_unreadable:x"));
    EXPECT_FALSE(engine_probe_supports(&known, "--wid"));
    EXPECT_TRUE(engine_probe_supports(&known, "--unknown"));
    EXPECT_TRUE(engine_probe_supports(&failed, "--wid"));
    EXPECT_TRUE(engine_probe_supports(nullptr, "--wid"));
}

}  // namespace
}  // namespace zembrook::engines
