// The engine commands through the command surface, over a real database,
// real stand-in engines and a fresh home with an empty PATH.

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "codec/godot_engine_entry.hpp"
#include "codec/json.hpp"
#include "engine_copies.hpp"
#include "engines/commands.hpp"
#include "engines/engine_rows.hpp"
#include "engines/startup.hpp"
#include "support/env_override.hpp"
#include "support/test_host.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;
using ipc::testing::Host;
using testing::make_engine_copy;

constexpr std::string_view kBundled =
    "{\"path\":\"\",\"version\":\"4.7.2\",\"series\":\"4.7\",\"major\":4,\"minor\":7,\"patch\":2,"
    "\"status\":\"stable\",\"dotnet\":false,\"source\":\"bundled\",\"missing\":false}";

// The command table is installed once per process; every case of the
// executable shares it.
const bool kCommandsInstalled = ipc::testing::install_commands({engines_commands()});

class EngineCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kCommandsInstalled);
        fs::create_directories(host.dir() / "home");
        env_.set("HOME", (host.dir() / "home"));
        env_.set("USERPROFILE", std::nullopt);
        env_.set("GODOT", std::nullopt);
        env_.set("PATH", (host.dir() / "bin"));
    }
    // The answer's JSON text, or "error: " and the error's text.
    std::string call(std::string name, const codec::Json& payload) {
        auto c = host.invoke_payload(std::move(name), payload);
        std::string text = Host::text_of(c);
        if (text.starts_with("error: ")) {
            auto error = codec::Json::parse(text.substr(7));
            if (error && error->as_string()) return "error: " + *error->as_string();
        }
        return text;
    }
    std::string list() { return call("godot_engines", codec::Json::Object{}); }
    test::EnvOverride env_;
    std::vector<codec::GodotEngineEntry> entries() {
        return codec::read<std::vector<codec::GodotEngineEntry>>(list()).value();
    }

    Host host;
};

codec::Json path_arg(const std::string& path) { return codec::Json::Object{{"path", path}}; }

TEST_F(EngineCommands, NothingLocatedListsTheBundledEngineAlone) {
    EXPECT_EQ(list(), "[" + std::string(kBundled) + "]");
}

TEST_F(EngineCommands, ListsLocatedThenFoundNewestFirst) {
    const fs::path d = host.dir().path();
    auto e422 = make_engine_copy(d / "a", "godot", "version=4.2.2.stable\n");
    auto e43mono = make_engine_copy(d / "b", "godot", "version=4.3.stable.mono\n");
    auto e43 = make_engine_copy(d / "c", "godot", "version=4.3.stable\n");
    auto e353 = make_engine_copy(d / "d", "godot", "version=3.5.3.stable\n");
    auto gone = make_engine_copy(d / "e", "godot", "version=4.5.stable\n");
    auto on_path = make_engine_copy(d / "bin", "godot", "version=4.1.rc2\n");
    auto on_desktop = make_engine_copy(d / "home" / "Desktop", "godot4", "version=4.6.stable\n");
    auto not_godot = make_engine_copy(d / "home" / "Downloads", "godot-tool", "version=nope\n");

    for (const auto& e : {e422, gone, e43mono, e43, e353})
        EXPECT_NE(call("locate_godot_engine", path_arg("  " + e.string() + " ")).substr(0, 6), "error:") << e;
    fs::remove(gone);
    // Located again through the PATH copy: listed once, as located.
    EXPECT_EQ(call("locate_godot_engine", path_arg(on_path.string())).substr(0, 9), "{\"path\":\"");
    EXPECT_EQ(call("forget_godot_engine", path_arg(on_desktop.string())), "null");

    std::vector<std::string> seen;
    for (const auto& entry : entries()) {
        std::string line = entry.source + " " + entry.version;
        if (entry.found_by) line += " " + *entry.found_by;
        if (entry.missing) line += " missing " + entry.path;
        if (entry.dotnet) line += " dotnet";
        seen.push_back(line);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"bundled 4.7.2", "located 4.3 dotnet", "located 4.3", "located 4.2.2",
                                              "located 4.1-rc2", "located 3.5.3",
                                              "located  missing " + gone.string()}));

    // Forgetting the PATH copy hides it from discovery too.
    EXPECT_EQ(call("forget_godot_engine", path_arg(on_path.string())), "null");
    EXPECT_NE(call("locate_godot_engine", path_arg(on_desktop.string())).find("\"source\":\"located\""),
              std::string::npos);
    bool path_listed = false;
    for (const auto& entry : entries()) path_listed = path_listed || entry.path == on_path.string();
    EXPECT_FALSE(path_listed);
    (void)not_godot;
}

TEST_F(EngineCommands, FoundEnginesCarryHowTheyWereFound) {
    const fs::path d = host.dir().path();
    auto on_path = make_engine_copy(d / "bin", "godot", "version=4.1.stable\n");
    // The Downloads file the PATH entry links to: one engine, found by PATH.
    fs::create_directories(d / "home" / "Downloads");
    fs::rename(on_path, d / "home" / "Downloads" / "godot-real");
    fs::rename(d / "bin" / "fake-godot-state", d / "home" / "Downloads" / "fake-godot-state");
    fs::create_symlink(d / "home" / "Downloads" / "godot-real", on_path);
    const std::string text = list();
    auto found = codec::read<std::vector<codec::Json>>(text).value();
    ASSERT_EQ(found.size(), 2u) << text;
    EXPECT_EQ(found[1].dump(),
              codec::Json::parse("{\"path\":\"" + on_path.string() +
                                 "\",\"version\":\"4.1\",\"series\":\"4.1\",\"major\":4,\"minor\":1,\"patch\":0,"
                                 "\"status\":\"stable\",\"dotnet\":false,\"source\":\"found\",\"foundBy\":\"path\","
                                 "\"missing\":false}")
                  .value()
                  .dump());
}

TEST_F(EngineCommands, RefusalsStoreNothing) {
    const fs::path d = host.dir().path();
    test::write_file(d / "script" / "godot", "#!/bin/sh\necho 4.3.stable\n");
    fs::permissions(d / "script" / "godot", fs::perms::owner_all);
    const std::pair<std::string, std::string> cases[] = {
        {"engines/godot", "error: godot_engine_path_not_absolute"},
        {"   ", "error: godot_engine_path_not_absolute"},
        {(d / "script" / "godot").string(), "error: developer_godot_script"},
        {(d / "missing").string(), "error: godot_engine_not_found"},
    };
    for (const auto& [path, answer] : cases) EXPECT_EQ(call("locate_godot_engine", path_arg(path)), answer) << path;
    EXPECT_EQ(list(), "[" + std::string(kBundled) + "]");
}

TEST_F(EngineCommands, ProjectEngineIsChosenReportedAndCleared) {
    const fs::path d = host.dir().path();
    fs::create_directories(d / "game");
    test::write_file(d / "game" / "project.godot", "[application]\nconfig/features=PackedStringArray(\"4.3\", \"Forward Plus\")\n");
    test::write_file(d / "file", "x");
    auto engine = make_engine_copy(d / "engine", "godot", "version=4.3.stable\n");
    auto other = make_engine_copy(d / "other", "godot", "version=nope\n");
    auto folder = [&](const std::string& f) { return codec::Json::Object{{"folderPath", f}}; };
    auto choose = [&](const std::string& f, codec::Json e) {
        return call("set_project_godot_engine", codec::Json::Object{{"folderPath", f}, {"enginePath", std::move(e)}});
    };

    EXPECT_EQ(call("project_godot_engine", folder((d / "game").string())), "null");
    EXPECT_EQ(call("project_godot_engine", folder((d / "file").string())), "error: selected_folder_is_not_directory");
    EXPECT_EQ(call("project_godot_engine", folder((d / "none").string())).substr(0, 35),
              "error: selected_folder_unavailable:");

    // The probe runs the chosen engine with the program's editor add-on;
    // the stand-in loads every script and registers no native class.
    const fs::path addon = d / "runtime/editor-host/addons/zembrook_editor";
    test::write_file(addon / "plugin.cfg", "[plugin]\nname=\"Zembrook\"\nscript=\"plugin.gd\"\n");
    test::write_file(addon / "plugin.gd", "@tool\nextends EditorPlugin\n");
    record_resources_folder(d / "runtime");
    remember_engine_probe_folder(d);
    const std::string report = "{\"chatDock\":false,\"dotnet\":false,\"editorTools\":true,\"missing\":false,\"path\":\"" +
                               engine.string() +
                               "\",\"playRuntime\":false,\"probe\":{\"missing\":[\"world_runtime\","
                               "\"builder_native\",\"rooms\",\"webview\"],\"tier\":\"run\"},\"series\":\"4.3\",\"version\":\"4.3\"}";
    EXPECT_EQ(choose((d / "game").string(), " " + engine.string() + " "), report);
    EXPECT_EQ(choose((d / "game").string(), other.string()), "error: godot_engine_not_godot");
    EXPECT_EQ(call("project_godot_engine", folder((d / "game").string())), report);

    // The engine is gone: the missing form, with the project's own series.
    fs::remove(engine);
    EXPECT_EQ(call("project_godot_engine", folder((d / "game").string())),
              "{\"chatDock\":false,\"dotnet\":false,\"editorTools\":false,\"missing\":true,\"path\":\"" +
                  engine.string() + "\",\"playRuntime\":false,\"series\":\"4.3\",\"version\":\"4.3\"}");

    EXPECT_EQ(choose((d / "game").string(), "   "), "null");
    EXPECT_EQ(call("set_project_godot_engine", folder((d / "game").string())), "null");
    EXPECT_EQ(choose((d / "game").string(), nullptr), "null");
}

// Both renderer keys take the accepted name; a refused name, or a folder
// that is a file, writes nothing.
TEST_F(EngineCommands, TheRendererIsOneOfGodotsThreeAndGoesIntoBothKeys) {
    const fs::path game = host.dir() / "game";
    const std::string made =
        "[application]\r\nconfig/name=\"Cave\"\r\n\r\n[rendering]\r\nrenderer/rendering_method=\"forward_plus\"\r\n"
        "renderer/rendering_method.mobile=\"forward_plus\"\r\nrendering_device/driver.windows=\"d3d12\"\r\n";
    auto with = [&](std::string_view renderer) {
        std::string text = made;
        for (auto at = text.find("forward_plus"); at != std::string::npos; at = text.find("forward_plus"))
            text.replace(at, 12, renderer);
        return text;
    };
    test::write_file(game / "project.godot", made);
    test::write_file(host.dir() / "file.txt", "x");
    auto set = [&](const std::string& folder, const std::string& renderer) {
        return call("set_project_renderer", codec::Json::Object{{"folderPath", folder}, {"renderer", renderer}});
    };
    auto unknown = [](const std::string& trimmed) {
        return "error: project_renderer_unknown: " + trimmed +
               " is not one of Godot's renderers (forward_plus, mobile, gl_compatibility).";
    };
    const struct {
        std::string folder, renderer, answer;
    } rows[] = {
        {game.string(), "Mobile", unknown("Mobile")},
        {game.string(), "forward+", unknown("forward+")},
        {game.string(), "vulkan", unknown("vulkan")},
        {game.string(), " \t ", unknown("")},
        {(host.dir() / "file.txt").string(), "mobile", "error: selected_folder_is_not_directory"},
        {(host.dir() / "gone").string(), "mobile", "error: selected_folder_unavailable:"},
    };
    for (const auto& row : rows) {
        std::string answer = set(row.folder, row.renderer);
        EXPECT_TRUE(answer.starts_with(row.answer)) << row.renderer << " " << answer;
        EXPECT_EQ(test::read_file(game / "project.godot"), made);
    }
    EXPECT_EQ(set(game.string(), "  mobile \n"), "\"mobile\"");
    EXPECT_EQ(test::read_file(game / "project.godot"), with("mobile"));
    EXPECT_EQ(set(game.string(), "gl_compatibility"), "\"gl_compatibility\"");
    EXPECT_EQ(set(game.string(), "gl_compatibility"), "\"gl_compatibility\"");
    EXPECT_EQ(test::read_file(game / "project.godot"), with("gl_compatibility"));

    // A project without the section gets it, with both keys.
    test::write_file(game / "project.godot", "config_version=5\n");
    EXPECT_EQ(set(game.string(), "mobile"), "\"mobile\"");
    const std::string added = test::read_file(game / "project.godot");
    EXPECT_NE(added.find("[rendering]\nrenderer/rendering_method=\"mobile\"\n"), std::string::npos) << added;
    EXPECT_NE(added.find("\nrenderer/rendering_method.mobile=\"mobile\"\n"), std::string::npos) << added;
}

}  // namespace
}  // namespace zembrook::engines
