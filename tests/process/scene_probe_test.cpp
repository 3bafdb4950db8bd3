// The main scene probe: every readback check with its text, the accepting of
// a non-zero exit, the renderer comparison, and whole runs of the stand-in
// under the runner, after each of which the probe's folder is gone and no
// process is left.

#include "process/scene_probe.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <functional>

#include "fake_godot_fixture.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::test {
namespace {

using codec::Json;

constexpr std::string_view kNonce = "6f1c2a3e-4b5d-4e6f-8a9b-0c1d2e3f4a5b";
constexpr std::string_view kScene = "res://main.tscn";
const std::string kDigest(64, 'a');
const std::map<std::string, std::string> kExpected = {
    {"PATH", "/usr/bin:/bin"}, {"HOME", "/export/home"}, {"TMPDIR", "/export/tmp"}};

Json good_readback() {
    auto readback =
        Json::parse(R"({"schemaVersion":"zembrook.nativeSceneProbe.v2","nonce":")" + std::string(kNonce) +
                    R"(","scenePath":"res://main.tscn","sceneSha256":")" + kDigest +
                    R"(","loaded":true,"instantiated":true,"renderingMethod":"forward_plus","renderingDriver":"vulkan",)"
                    R"("duplicateCapabilityMounts":[],"dependencyResolution":{"scanned":4,"complete":true,)"
                    R"("unresolved":0,"unresolvedReferences":[],"uncompiledScripts":0,"uncompiledScriptPaths":[]}})")
            .value();
    Json env = Json::Object{};
    for (const char* name : {"PATH", "HOME", "TMPDIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                             "USERPROFILE", "APPDATA", "LOCALAPPDATA", "TEMP", "TMP"}) {
        auto it = kExpected.find(name);
        env[name] = it == kExpected.end() ? std::string() : it->second;
    }
    for (const char* flag : {"PWDPresent", "SHLVLPresent", "underscorePresent", "cargoManifestDirPresent",
                             "inheritedSecretPresent", "holdControlPresent"})
        env[flag] = false;
    readback["environment"] = env;
    return readback;
}

Json strings(int n) {
    Json::Array list;
    for (int i = 0; i < n; ++i) list.emplace_back("res://missing_" + std::to_string(i) + ".png");
    return list;
}

TEST(SceneProbe, ReadbackFaultsGiveTheirTexts) {
    using Change = std::function<void(Json&)>;
    struct Case {
        const char* what;
        Change change;
        std::string error;  // "" passes
    };
    const std::string binding = "native_play_scene_probe_binding_invalid";
    const std::string environment = "release_export_ordinary_preflight_environment_invalid";
    auto mount = [](std::uint64_t count, int paths) {
        Json::Array node_paths;
        for (int i = 0; i < paths; ++i) node_paths.emplace_back("/root/Main/Cap" + std::to_string(i));
        return Json(Json::Array{Json(Json::Object{{"scene", "res://stage_generated/capabilities/a.tscn"},
                                                  {"mountCount", count},
                                                  {"nodePaths", node_paths}})});
    };
    const Case cases[] = {
        {"as written", [](Json&) {}, ""},
        {"a twelfth member", [](Json& r) { r["extra"] = 1; }, binding},
        {"another run's nonce", [](Json& r) { r["nonce"] = "other"; }, binding},
        {"another scene", [](Json& r) { r["scenePath"] = "res://other.tscn"; }, binding},
        {"the scene changed meanwhile", [&](Json& r) { r["sceneSha256"] = std::string(64, 'b'); }, binding},
        {"digest in upper case", [&](Json& r) { r["sceneSha256"] = std::string(64, 'A'); }, binding},
        {"not loaded", [](Json& r) { r["loaded"] = false; }, binding},
        {"instantiated as text", [](Json& r) { r["instantiated"] = "true"; }, binding},
        {"method not text", [](Json& r) { r["renderingMethod"] = 1; }, binding},
        {"schema of old", [](Json& r) { r["schemaVersion"] = "zembrook.nativeSceneProbe.v1"; }, binding},
        {"a mount seen twice", [&](Json& r) { r["duplicateCapabilityMounts"] = mount(2, 2); }, ""},
        {"a mount counted once", [&](Json& r) { r["duplicateCapabilityMounts"] = mount(1, 1); }, binding},
        {"a count beside its paths", [&](Json& r) { r["duplicateCapabilityMounts"] = mount(3, 2); }, binding},
        {"40 unresolved, 32 listed",
         [](Json& r) {
             r["dependencyResolution"]["unresolved"] = 40;
             r["dependencyResolution"]["unresolvedReferences"] = strings(32);
         },
         ""},
        {"40 unresolved, 33 listed",
         [](Json& r) {
             r["dependencyResolution"]["unresolved"] = 40;
             r["dependencyResolution"]["unresolvedReferences"] = strings(33);
         },
         binding},
        {"a seventh report member", [](Json& r) { r["dependencyResolution"]["more"] = 0; }, binding},
        {"no environment", [](Json& r) { r.as_object()->erase("environment"); r["other"] = 0; }, environment},
        {"HOME of the program", [](Json& r) { r["environment"]["HOME"] = "/home/person"; }, environment},
        {"TEMP set unexpected", [](Json& r) { r["environment"]["TEMP"] = "/tmp"; }, environment},
        {"SHLVL inherited", [](Json& r) { r["environment"]["SHLVLPresent"] = true; }, environment},
        {"a flag left out",
         [](Json& r) {
             r["environment"].as_object()->erase("holdControlPresent");
             r["environment"]["other"] = false;
         },
         environment},
    };
    for (const auto& c : cases) {
        Json readback = good_readback();
        c.change(readback);
        auto verified = process::verify_probe_readback(readback.dump(), kNonce, kScene, kDigest, kExpected);
        if (c.error.empty()) EXPECT_TRUE(verified) << c.what << ": " << verified.error();
        else EXPECT_EQ(verified ? std::string("accepted") : verified.error(), c.error) << c.what;
    }

    EXPECT_EQ(process::verify_probe_readback(std::nullopt, kNonce, kScene, kDigest, kExpected).error(),
              "native_play_scene_probe_readback_missing");
    EXPECT_TRUE(process::verify_probe_readback("{\"nonce\":", kNonce, kScene, kDigest, kExpected)
                    .error()
                    .starts_with("native_play_scene_probe_readback_invalid:"));
    auto with_dotnet = kExpected;
    with_dotnet["DOTNET_ROOT"] = "/usr/lib/dotnet";
    EXPECT_EQ(process::verify_probe_readback(good_readback().dump(), kNonce, kScene, kDigest, with_dotnet).error(),
              "release_export_ordinary_preflight_environment_unreported");
}

TEST(SceneProbe, NonZeroExitsAndTheRenderer) {
    const std::string stderr_text = "ERROR: Zembrook scene probe could not load PackedScene\nat: _run\n";
    process::ProbeRunRecord unloadable{stderr_text, 42 << 8, std::nullopt};
    EXPECT_EQ(process::accept_probe_readback(unloadable, kNonce, kScene, kDigest, kExpected).error(),
              "native_play_main_scene_unloadable:10752:ERROR: Zembrook scene probe could not load PackedScene | at: _run");
    process::ProbeRunRecord zero_without{"", 0, std::nullopt};
    EXPECT_EQ(process::accept_probe_readback(zero_without, kNonce, kScene, kDigest, kExpected).error(),
              "native_play_scene_probe_readback_missing");
    process::ProbeRunRecord crashed_after{"", 256, good_readback().dump()};
    testing::internal::CaptureStderr();
    auto accepted = process::accept_probe_readback(crashed_after, kNonce, kScene, kDigest, kExpected);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "native_play_scene_probe_exit_after_readback:256\n");
    EXPECT_TRUE(accepted) << accepted.error();

    struct Case {
        std::string project_godot;  // "" for none
        std::string rendered;
        std::string error;
    };
    const std::string declares = "[rendering]\nrenderer/rendering_method=\"forward_plus\"\n";
    const Case cases[] = {
        {declares, "gl_compatibility", "native_play_renderer_disagrees:declared=forward_plus:rendered=gl_compatibility"},
        {declares, "forward_plus", ""},
        {declares, "", ""},
        {"[application]\nconfig/name=\"x\"\n", "gl_compatibility", ""},
        {"", "gl_compatibility", ""},
    };
    for (const auto& c : cases) {
        TempDir project("zembrook-renderer");
        if (!c.project_godot.empty()) write_file(project.path() / "project.godot", c.project_godot);
        auto root = open_project_root(project.path().string()).value();
        Json readback = good_readback();
        readback["renderingMethod"] = c.rendered;
        auto agreed = process::check_renderer_agreement(readback, root);
        if (c.error.empty()) EXPECT_TRUE(agreed) << c.rendered << ": " << agreed.error();
        else EXPECT_EQ(agreed ? std::string("agreed") : agreed.error(), c.error);
    }
}

// Whole runs: the stand-in answers probe.gd with a readback per its
// arguments, or one of the faults its switches make.
class ScenePreflight {
public:
    ScenePreflight() {
        fs::create_directories(temp.path());
        write_file(godot.project() / "main.tscn", "[gd_scene format=3]\n[node name=\"Main\" type=\"Node2D\"]\n");
        write_file(godot.project() / "project.godot", "[rendering]\nrenderer/rendering_method=\"forward_plus\"\n");
    }

    Result<process::PreflightProbeResult> run(std::function<std::optional<std::string>()> stop = {}) {
        auto root = open_project_root(godot.project().string()).value();
        process::PreflightProbeRequest request;
        request.engine = godot.engine();
        request.root = &root;
        request.main_scene = "main.tscn";
        request.stop_check = std::move(stop);
        request.apply_child_environment = [this](process::ChildCommand& command) -> Status {
            for (const auto& [name, value] : expected) command.set_env(name, value);
            command.set_env("ZEMBROOK_FAKE_GODOT_STATE", godot.state().string());
            return {};
        };
        request.expected_environment = expected;
        request.owned = [this](pid_t pid, const std::string&) -> Status {
            events.push_back("owned:" + std::to_string(pid));
            return {};
        };
        request.finished = [this](pid_t pid) -> Status {
            events.push_back("finished:" + std::to_string(pid));
            return {};
        };
        request.temp_folder = temp.path();
        return process::run_ordinary_preflight_probe(request);
    }

    bool temp_is_empty() const { return fs::is_empty(temp.path()); }

    FakeGodot godot;
    TempDir temp{"zembrook-probe-tmp"};
    std::map<std::string, std::string> expected = {
        {"PATH", "/usr/bin:/bin"}, {"HOME", "/export/home"}, {"TMPDIR", "/export/tmp"},
        {"XDG_CACHE_HOME", "/export/cache"}, {"XDG_CONFIG_HOME", "/export/config"}, {"XDG_DATA_HOME", "/export/data"}};
    std::vector<std::string> events;
};

TEST(SceneProbe, RunsUnderTheRunnerAndLeavesNothing) {
    ScenePreflight f;
    auto result = f.run();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(f.events, (std::vector<std::string>{"owned:" + std::to_string(result->pid),
                                                  "finished:" + std::to_string(result->pid)}));
    auto calls = f.godot.calls();
    ASSERT_EQ(calls.size(), 1u);
    const auto& args = calls[0].args;
    ASSERT_EQ(args.size(), 10u);
    const fs::path folder = fs::path(args[4]).parent_path();
    EXPECT_EQ(folder.parent_path(), f.temp.path());
    EXPECT_TRUE(folder.filename().string().starts_with("zembrook-native-scene-probe-"));
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 6),
              (std::vector<std::string>{"--headless", "--path", ".", "--script", (folder / "probe.gd").string(), "--"}));
    const std::string nonce = *result->readback.find("nonce")->as_string();
    EXPECT_EQ(std::vector<std::string>(args.begin() + 6, args.end()),
              (std::vector<std::string>{"nonce=" + nonce, "scene=res://main.tscn", "reportEnvironment=true",
                                        "readback=" + (folder / "readback.json").string()}));
    EXPECT_EQ(nonce.size(), 36u);
    EXPECT_EQ(calls[0].cwd, f.godot.project().string());
    // The engine saw the export's environment and nothing of ours.
    for (const auto& entry : calls[0].env)
        EXPECT_TRUE(entry.starts_with("PATH=") || entry.starts_with("HOME=") || entry.starts_with("TMPDIR=") ||
                    entry.starts_with("XDG_") || entry.starts_with("ZEMBROOK_FAKE_GODOT_STATE="))
            << entry;
    EXPECT_TRUE(f.temp_is_empty());
    EXPECT_TRUE(f.godot.leftovers().empty());
}

TEST(SceneProbe, RunFaultsGiveTheirTextsAndLeaveNothing) {
    struct Case {
        std::string behaviour;
        std::string error;  // "" passes
    };
    const Case cases[] = {
        {"script.exit=42\nscript.stderr=ERROR: Zembrook scene probe could not load PackedScene\\n\nscene_probe_none=1",
         "native_play_main_scene_unloadable:10752:ERROR: Zembrook scene probe could not load PackedScene"},
        {"script.exit=1", ""},
        {"scene_probe_none=1", "native_play_scene_probe_readback_missing"},
        {"scene_probe_set=nonce=\"2b0e4a0c-1d2e-4f3a-8b4c-5d6e7f8a9b0c\"", "native_play_scene_probe_binding_invalid"},
        {"scene_probe_set=extra=1", "native_play_scene_probe_binding_invalid"},
        {"scene_probe_drop=environment", "native_play_scene_probe_binding_invalid"},
        {"scene_probe_set=environment={}", "release_export_ordinary_preflight_environment_invalid"},
        {"scene_probe_rendering_method=gl_compatibility",
         "native_play_renderer_disagrees:declared=forward_plus:rendered=gl_compatibility"},
        {"script.signal=11", "release_export_ordinary_preflight_crashed_signal:11"},
    };
    for (const auto& c : cases) {
        ScenePreflight f;
        f.godot.behave(c.behaviour + "\n");
        testing::internal::CaptureStderr();
        auto result = f.run();
        (void)testing::internal::GetCapturedStderr();
        if (c.error.empty()) EXPECT_TRUE(result) << c.behaviour << ": " << result.error();
        else EXPECT_EQ(result ? std::string("passed") : result.error(), c.error) << c.behaviour;
        EXPECT_TRUE(f.temp_is_empty()) << c.behaviour;
        EXPECT_TRUE(f.godot.leftovers().empty()) << c.behaviour;
    }

    // The export stopped: nothing is made, nothing runs.
    ScenePreflight stopped;
    auto result = stopped.run([] { return std::optional<std::string>("release_export_cancelled"); });
    EXPECT_EQ(result.error(), "release_export_cancelled");
    EXPECT_TRUE(stopped.godot.calls().empty());
    EXPECT_TRUE(stopped.temp_is_empty());

    // A missing main scene: the scene read's error, and the folder gone.
    ScenePreflight missing;
    fs::remove(missing.godot.project() / "main.tscn");
    EXPECT_FALSE(missing.run());
    EXPECT_TRUE(missing.godot.calls().empty());
    EXPECT_TRUE(missing.temp_is_empty());
}

TEST(SceneProbe, TheScriptIsCarriedWhole) {
    auto script = process::scene_probe_script();
    EXPECT_TRUE(script.find("extends SceneTree") != std::string_view::npos);
    EXPECT_TRUE(script.find("const EXIT_MAIN_SCENE_UNLOADABLE := 42") != std::string_view::npos);
    EXPECT_TRUE(script.find("\"zembrook.nativeSceneProbe.v2\"") != std::string_view::npos);
    // A folder already gone is no failure and prints nothing.
    testing::internal::CaptureStderr();
    process::remove_probe_folder("/nonexistent/zembrook-native-scene-probe-x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace zembrook::test
