// The report of a project's chosen engine: on the stand-in it names the
// probe's tier and what fails; an unreadable engine gives the missing form
// with the project's own series; a failed probe is carried inside.

#include "engines/engine_report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "engine_fixture.hpp"
#include "engines/engine_rows.hpp"
#include "state/local_db.hpp"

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

void choose(const fs::path& project, const fs::path& engine) {
    auto db = open_local_state_db(test::recorded_folders().db()).value();
    auto chosen = set_godot_engine_choice(db, project, engine.string());
    ASSERT_TRUE(chosen) << chosen.error();
}

// Through the database: the chosen engine (here through a launcher link) is
// read, verified and probed; the report names the file that runs, the tier
// and what fails, and native play is held back since the stand-in registers
// none of the native classes.
TEST(EngineReport, TheChosenEngineIsReadVerifiedAndProbed) {
    EngineFixture f;
    const fs::path link = f.godot.root() / "launcher";
    fs::create_symlink(f.godot.exe(), link);
    choose(f.godot.project(), link);

    auto report = project_engine_report(test::recorded_folders().db(), f.godot.project());
    EXPECT_EQ(report.find("path")->dump(), "\"" + f.godot.exe().string() + "\"");
    EXPECT_EQ(report.find("probe")->dump(), R"({"missing":["world_runtime","builder_native","rooms","webview"],"tier":"run"})");
    EXPECT_EQ(report.find("editorTools")->dump(), "true");
    EXPECT_TRUE(project_engine_lacks_native_play(f.godot.project()));
    // The probe ran the real file (not the link), as the runner proved it.
    auto calls = f.calls();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [](const test::StandInCall& c) { return !c.args.empty() && c.args.back() == "res://zembrook_probe.gd"; }));

    // No choice: no report, nothing held back.
    test::TempDir other("zembrook-unchosen");
    EXPECT_TRUE(project_engine_report(test::recorded_folders().db(), other.path()).is_null());
    EXPECT_FALSE(project_engine_lacks_native_play(other.path()));

    // The engine is gone: the missing form, and native play held back.
    fs::remove(f.godot.exe());
    EXPECT_EQ(project_engine_report(test::recorded_folders().db(), f.godot.project()).find("missing")->dump(), "true");
    EXPECT_TRUE(project_engine_lacks_native_play(f.godot.project()));
}

// An engine whose probe loads everything native play needs does not hold
// it back. (Bytes appended to the copy give it its own stored probe record.)
TEST(EngineReport, AnEngineWithThePlayRuntimeDoesNotHoldNativePlayBack) {
    EngineFixture f;
    {
        std::ofstream out(f.godot.exe(), std::ios::app | std::ios::binary);
        out << "own copy";
    }
    f.godot.behave("probe_classes=all\n");
    choose(f.godot.project(), f.godot.exe());
    EXPECT_FALSE(project_engine_lacks_native_play(f.godot.project()));
    EXPECT_EQ(project_engine_report(test::recorded_folders().db(), f.godot.project()).find("playRuntime")->dump(), "true");
}

// The engine a version read ran is the one the runner is told to expect:
// a file swapped in after the read is refused, before anything runs.
TEST(EngineReport, AnEngineSwappedAfterItsReadIsRefused) {
    EngineFixture f;
    auto read = read_godot_version(f.godot.exe());
    ASSERT_TRUE(read) << read.error();
    auto verified = verified_engine_of(*read);
    ASSERT_TRUE(verified) << verified.error();
    EXPECT_EQ(verified->engine.executable, f.godot.exe());
    EXPECT_EQ(verified->version, "4.7.2");
    EXPECT_TRUE(verified->engine.developer_chosen);

    const fs::path swapped = f.godot.root() / "swapped";
    fs::copy_file(f.godot.exe(), swapped);
    fs::rename(swapped, f.godot.exe());
    EXPECT_EQ(verified_engine_of(*read).error(), "developer_godot_identity_changed");
    // The record made before the swap re-checks the file before a start.
    ASSERT_TRUE(verified->engine.reverify);
    EXPECT_EQ(verified->engine.reverify().error(), "developer_godot_identity_changed");
}

}  // namespace
}  // namespace zembrook::engines
