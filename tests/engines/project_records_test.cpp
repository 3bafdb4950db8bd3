// Records the program keeps inside game projects (the app add-ons record,
// the Godot 3 conversion record) and the small readers of engine output,
// profiled functions and git hooks.

#include <gtest/gtest.h>

#include <filesystem>

#include "codec/record.hpp"
#include "engines/app_addons.hpp"
#include "engines/git_lfs_hooks.hpp"
#include "engines/godot3_conversion_record.hpp"
#include "engines/godot_error_output.hpp"
#include "engines/profiled_functions.hpp"
#include "path_policy/root_handle.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;

struct Game {
    test::TempDir dir;
    ProjectRootHandle root = open_project_root(dir.str()).value();
    fs::path record() const { return dir.path() / ".zembrook/app-addons.json"; }
};

TEST(AppAddons, RecordsOnceAndWritesOnlyChanges) {
    Game g;
    ASSERT_TRUE(record_app_addon(g.root, "stage_generated"));
    EXPECT_EQ(test::read_file(g.record()),
              "{\n  \"addons\": [\n    \"stage_generated\"\n  ],\n  \"schemaVersion\": \"zembrook.appAddons.v1\"\n}\n");
    ASSERT_TRUE(record_app_addon(g.root, "addons/zembrook_editor"));
    struct stat before{};
    ::stat(g.record().c_str(), &before);
    ASSERT_TRUE(record_app_addon(g.root, "addons/zembrook_editor"));
    struct stat after{};
    ::stat(g.record().c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino) << "an unchanged record is not rewritten";
    EXPECT_EQ(read_app_addons_record(g.root), (std::set<std::string>{"addons/zembrook_editor", "stage_generated"}));

    EXPECT_EQ(record_app_addon(g.root, "addons/someone_elses").error(),
              "app_addon_record_root_not_owned:addons/someone_elses");
    EXPECT_EQ(read_app_addons_record(g.root).size(), 2u);
}

TEST(AppAddons, ReadsOnlyKnownFoldersOfTheRightSchema) {
    struct Case {
        std::string text;
        std::set<std::string> folders;
    } cases[] = {
        {R"({"schemaVersion":"zembrook.appAddons.v1","addons":["addons/other",3,"stage_generated","stage_generated"]})",
         {"stage_generated"}},
        {R"({"schemaVersion":"zembrook.appAddons.V1","addons":["stage_generated"]})", {}},
        {R"({"schemaVersion":"zembrook.appAddons.v2","addons":["stage_generated"]})", {}},
        {R"({"schemaVersion":"zembrook.appAddons.v1","addons":"stage_generated"})", {}},
        {"not json", {}},
    };
    for (const auto& c : cases) {
        Game g;
        test::write_file(g.record(), c.text);
        EXPECT_EQ(read_app_addons_record(g.root), c.folders) << c.text;
    }
}

TEST(AppAddons, OwnershipFallsBackToWhereTheProjectWasMade) {
    Game g;
    EXPECT_FALSE(is_app_owned_addon(g.root, "addons/limboai"));
    EXPECT_FALSE(is_app_owned_addon(g.root, "addons/zembrook_editor"));
    test::write_file(g.dir.path() / ".zembrook-project.json", R"({"madeElsewhere":true})");
    EXPECT_TRUE(is_app_owned_addon(g.root, "addons/zembrook_editor"));
    EXPECT_FALSE(is_app_owned_addon(g.root, "addons/limboai"));
    ASSERT_TRUE(record_app_addon(g.root, "addons/limboai"));
    EXPECT_TRUE(is_app_owned_addon(g.root, "addons/limboai"));
}

TEST(Godot3Record, WritesInOrderAndReadsLeniently) {
    Godot3ConversionRecord record;
    record.summary = "Conversion ended - all files(3), converted(2), not converted(1).";
    record.not_converted = {{"res://a.gd", "uses yield"}};
    record.errors = {{"res://b.gd", 12, "Parse Error"}, {"res://c.tscn", std::nullopt, "missing"}};
    const std::string text = codec::write_pretty(record);
    EXPECT_TRUE(text.starts_with("{\n  \"schemaVersion\": \"zembrook.convertedFromGodot3.v1\",\n  \"convertedWith\""));
    EXPECT_TRUE(text.ends_with("}"));
    EXPECT_NE(text.find("\"line\": null"), std::string::npos);
    EXPECT_EQ(text.find("unchecked"), std::string::npos);
    EXPECT_EQ(text.find("keptGodot3"), std::string::npos);
    EXPECT_EQ(codec::read<Godot3ConversionRecord>(text).value(), record);

    auto extra = codec::read<Godot3ConversionRecord>(
        R"({"schemaVersion":"x","convertedWith":"y","summary":"s","notConverted":[],"errors":[],"more":1})");
    EXPECT_TRUE(extra) << extra.error();
    auto missing = codec::read<Godot3ConversionRecord>(
        R"({"schemaVersion":"x","convertedWith":"y","notConverted":[],"errors":[]})");
    EXPECT_TRUE(missing.error().starts_with("missing field `summary`")) << missing.error();
    auto twice = codec::read<Godot3Leftover>(R"({"file":"a","file":"b","message":"m"})");
    EXPECT_TRUE(twice.error().starts_with("duplicate field `file`")) << twice.error();
}

TEST(GodotErrorOutput, ReadsErrorsLocationsAndSweepMarkers) {
    auto out = parse_godot_error_output(
        "SCRIPT ERROR: Parse Error: X\n"
        "   at: GDScript::reload (res://a.gd:12)\n"
        "ZEMBROOK_SWEEP_FILE res://s.gdshader\n"
        "SHADER ERROR: bad uniform\n"
        "   more words\n"
        "   at: (:7)\n"
        "   after at is ignored\n"
        "ZEMBROOK_SWEEP_FILE res://s.gd\n"
        "ERROR: broken\n"
        "   at: somewhere (:9)\n"
        "ERROR: Failed loading res://x.tscn:3 now\n"
        "[continuation kept out]\n"
        "WARNING: not kept\n"
        "   not appended\n"
        "ZEMBROOK_SWEEP_FAILED res://s.gd\n"
        "ZEMBROOK_SWEEP_DONE 3\n"
        "ERROR: after the end\n");
    ASSERT_EQ(out.leftovers.size(), 4u);
    EXPECT_EQ(out.leftovers[0].leftover, (Godot3Leftover{"res://a.gd", 12, "Parse Error: X"}));
    EXPECT_TRUE(out.leftovers[0].located);
    EXPECT_EQ(out.leftovers[1].leftover, (Godot3Leftover{"res://s.gdshader", 7, "bad uniform more words"}));
    EXPECT_FALSE(out.leftovers[1].located);
    EXPECT_EQ(out.leftovers[2].leftover, (Godot3Leftover{"res://s.gd", std::nullopt, "broken"}));
    EXPECT_EQ(out.leftovers[3].leftover, (Godot3Leftover{"res://x.tscn", 3, "Failed loading res://x.tscn:3 now"}));
    EXPECT_EQ(out.failed_files, std::vector<std::string>{"res://s.gd"});
    EXPECT_TRUE(out.done);
    EXPECT_FALSE(parse_godot_error_output("ERROR: no file\n").done);
    EXPECT_TRUE(parse_godot_error_output("ERROR: no file\n").leftovers.empty());
}

TEST(GodotErrorOutput, ParsesResLocations) {
    struct Case {
        std::string_view text;
        std::optional<ResLocation> location;
    } cases[] = {
        {"(res://a.gd:12).", ResLocation{"res://a.gd", 12}},
        {"res://a.gd:x", ResLocation{"res://a.gd:x", std::nullopt}},
        {"res://a.gd::Node", ResLocation{"res://a.gd", std::nullopt}},
        {"in 'res://q b.gd:4' here", ResLocation{"res://q b.gd", 4}},
        {"res://a.gd:+5,", ResLocation{"res://a.gd", 5}},
        {"res://a.gd:99999999999", ResLocation{"res://a.gd:99999999999", std::nullopt}},
        {"no location", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_res_location(c.text), c.location) << c.text;
}

TEST(ProfiledFunctions, SplitsSignatures) {
    const std::map<std::int64_t, std::string> table = {{1, "a::12::b"}, {2, "a::x::b::c"}, {3, "a::b"}};
    EXPECT_EQ(describe_profiled_function(table, 1).dump(), R"({"file":"b","function":"a","line":12})");
    EXPECT_EQ(describe_profiled_function(table, 2).dump(), R"({"file":"b::c","function":"a","line":null})");
    EXPECT_EQ(describe_profiled_function(table, 3).dump(), R"({"function":"a::b"})");
    EXPECT_EQ(describe_profiled_function(table, 7).dump(), R"({"function":"function 7"})");
}

TEST(GitLfsHooks, FindsTheHandOverByWords) {
    test::TempDir dir;
    test::write_file(dir / "pre-push", "#!/bin/sh\ncommand -v git-lfs >/dev/null\ngit lfs pre-push \"$@\"\n");
    test::write_file(dir / "post-checkout", "/usr/bin/git lfs post-checkout \"$@\"\n");
    test::write_file(dir / "post-commit", "exec git-lfs post-commit \"$@\"\n");
    test::write_file(dir / "post-merge", "git lfs post-merge-extra\n");
    EXPECT_TRUE(hook_runs_git_lfs(dir.path(), "pre-push"));
    EXPECT_TRUE(hook_runs_git_lfs(dir.path(), "post-checkout"));
    EXPECT_TRUE(hook_runs_git_lfs(dir.path(), "post-commit"));
    EXPECT_FALSE(hook_runs_git_lfs(dir.path(), "post-merge"));
    EXPECT_FALSE(hook_runs_git_lfs(dir.path(), "missing"));
}

}  // namespace
}  // namespace zembrook::engines
