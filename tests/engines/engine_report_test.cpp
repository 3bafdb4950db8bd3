// The report of a project's chosen engine: on the stand-in it names the
// probe's tier and what fails; an unreadable engine gives the missing form
// with the project's own series; a failed probe is carried inside.

#include "engines/engine_report.hpp"

#include <gtest/gtest.h>

#include "engine_fixture.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;
using test::EngineFixture;

TEST(EngineReport, TheStandInNamesItsTierAndWhatFails) {
    EngineFixture f;
    auto report = project_engine_report("/chosen/link/godot", f.engine(), f.godot.project(), f.folders());
    EXPECT_EQ(report.dump(),
              R"({"chatDock":false,"dotnet":false,"editorTools":true,"missing":false,"path":")" + f.godot.exe().string() +
                  R"(","playRuntime":false,"probe":{"missing":["world_runtime","builder_native","rooms","webview"],)"
                  R"("tier":"run"},"series":"4.7","version":"4.7.2"})");
}

TEST(EngineReport, MissingEnginesAndFailedProbes) {
    EngineFixture f;
    struct Case {
        std::string project_godot;  // "" for none
        std::string series;
    };
    const Case cases[] = {
        {"config_version=5\n[application]\n  config/features=PackedStringArray(\"4.3\", \"Forward Plus\")\n", "4.3"},
        {"config_version=5\n[application]\nconfig/name=\"x\"\n", ""},
        {"config/features=PackedStringArray(\"GL Compatibility\", \"4.\", \"x4.5\", \"4.6\")\n", "4.6"},
        {"", ""},
    };
    Result<ReadGodotEngine> unreadable = std::unexpected(std::string("godot_engine_not_found"));
    for (const auto& c : cases) {
        test::TempDir project("zembrook-report");
        if (!c.project_godot.empty()) test::write_file(project.path() / "project.godot", c.project_godot);
        auto report = build_project_engine_report("/gone/godot", unreadable, project.path(), {});
        EXPECT_EQ(report.dump(), R"({"chatDock":false,"dotnet":false,"editorTools":false,"missing":true,"path":"/gone/godot",)"
                                 R"("playRuntime":false,"series":")" + c.series + R"(","version":")" + c.series + R"("})")
            << c.project_godot;
    }

    auto failed = project_engine_report("/chosen", f.engine(), f.godot.project(), {f.data(), std::nullopt});
    EXPECT_EQ(failed.find("probe")->dump(),
              R"({"error":"engine_probe_unavailable: the app's runtime folder is not known yet.","missing":[],"tier":"files"})");
    EXPECT_EQ(failed.find("editorTools")->dump(), "false");
    EXPECT_EQ(failed.find("missing")->dump(), "false");

    // Everything but the web view: no chat dock.
    auto all_but_webview = build_project_engine_report("/chosen", f.engine(), f.godot.project(), [](const ReadGodotEngine&) {
        auto probe = godot3_engine_probe("4.7.2");
        for (auto& [name, result] : probe.components) result.loads = name != "webview";
        probe.tier = "live";
        return Result<EngineProbe>(probe);
    });
    EXPECT_EQ(all_but_webview.find("chatDock")->dump(), "false");
    EXPECT_EQ(all_but_webview.find("playRuntime")->dump(), "true");
    EXPECT_EQ(all_but_webview.find("probe")->dump(), R"({"missing":["webview"],"tier":"live"})");
}

}  // namespace
}  // namespace zembrook::engines
