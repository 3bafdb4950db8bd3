#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "codec/tool_filters.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::codec {
namespace {

TEST(ToolFilters, ExportWalkAndGlobs) {
    const std::set<std::string, std::less<>> known{"addons/x/.gdignore", "sub/project.godot"};
    EXPECT_TRUE(skip_export_folder({".git", true}, known));
    EXPECT_TRUE(skip_export_folder({"a/.cache", true}, known));
    EXPECT_TRUE(skip_export_folder({"addons/x", true}, known));
    EXPECT_TRUE(skip_export_folder({"sub", true}, known));
    EXPECT_FALSE(skip_export_folder({"scenes", true}, known));
    EXPECT_FALSE(skip_export_folder({".hidden_file", false}, known));

    struct Glob {
        std::string pattern, name;
        bool match;
    };
    const Glob globs[] = {
        {"*.PNG", "icon.png", true},       {"*", "a/b.c", true},           {"a?c", "abc", true},
        {"a?c", "a.c", false},             {"*.gd", "x.gd.bak", false},    {"ÉTÉ*", "été.txt", true},
        {"a*b*c", "aXbYbZc", true},        {"", "", true},                 {"?", "é", true},
    };
    for (const auto& g : globs) EXPECT_EQ(export_glob_match(g.pattern, g.name), g.match) << g.pattern << " " << g.name;

    const std::vector<std::string> prefixes{"Build/"};
    EXPECT_TRUE(outside_listed_prefixes(prefixes, "Build/"));
    EXPECT_TRUE(outside_listed_prefixes(prefixes, "Build/x"));
    EXPECT_FALSE(outside_listed_prefixes(prefixes, "build/xy"));
    EXPECT_TRUE(outside_listed_prefixes({}, "anything"));
}

TEST(ToolFilters, ReadSmallFileStopsAtThirtyTwoMebibytes) {
    test::TempDir dir;
    test::write_file(dir / "small.txt", "hello");
    EXPECT_EQ(read_small_file(dir.path(), "small.txt"), "hello");
    EXPECT_EQ(read_small_file(dir.path(), "missing.txt"), std::nullopt);
    std::filesystem::resize_file(dir / "small.txt", kSmallFileLimit + 1);
    EXPECT_EQ(read_small_file(dir.path(), "small.txt"), std::nullopt);
    std::filesystem::resize_file(dir / "small.txt", kSmallFileLimit);
    EXPECT_EQ(read_small_file(dir.path(), "small.txt")->size(), kSmallFileLimit);
}

TEST(ToolFilters, CompatibilityChecks) {
    EXPECT_TRUE(counts_as_csharp_source({}, "scripts/Player.CS"));
    EXPECT_FALSE(counts_as_csharp_source({}, ".cs"));
    EXPECT_FALSE(counts_as_csharp_source({}, "a.csx"));
    EXPECT_FALSE(counts_as_csharp_source({}, "addons/zembrook_editor/x.cs"));
    EXPECT_FALSE(counts_as_csharp_source({}, "stage_generated/a.cs"));
    EXPECT_FALSE(counts_as_csharp_source({"vendor/"}, "vendor/a.cs"));
    EXPECT_TRUE(counts_as_csharp_source({}, "addons/other/x.cs"));

    EXPECT_TRUE(is_version_name("4.2"));
    EXPECT_TRUE(is_version_name("4.2.1-stable"));
    EXPECT_FALSE(is_version_name("v4.2"));
    EXPECT_FALSE(is_version_name(".2"));
    EXPECT_FALSE(is_version_name("4."));
    EXPECT_FALSE(is_version_name("4.x"));

    EXPECT_TRUE(targets_linux("linux.debug.x86_64"));
    EXPECT_TRUE(targets_linux("linuxbsd.release"));
    EXPECT_TRUE(targets_linux("debug.linux"));
    EXPECT_FALSE(targets_linux("windows.debug.x86_64"));
    EXPECT_FALSE(targets_linux("linux2.debug"));

    EXPECT_FALSE(paths_differ("/a/b/", "/a/./b"));
    EXPECT_FALSE(paths_differ("a//b", "a/b"));
    EXPECT_TRUE(paths_differ("/a/b", "/a/c"));
    EXPECT_TRUE(paths_differ("a/b", "/a/b"));
}

TEST(ToolFilters, DirectoryEntries) {
    test::TempDir dir;
    test::write_file(dir / "node_modules/x", "");
    test::write_file(dir / ".git/x", "");
    test::write_file(dir / "take.json", "{}");
    test::write_file(dir / "editor_settings-4.3.tres", "");
    test::write_file(dir / "editor_settings-.tre", "");
    std::filesystem::create_symlink(dir / "take.json", dir / "link.json");
    using Entry = std::filesystem::directory_entry;
    EXPECT_FALSE(walk_entry_allowed(Entry(dir / "node_modules")));
    EXPECT_FALSE(walk_entry_allowed(Entry(dir / ".git")));
    EXPECT_TRUE(walk_entry_allowed(Entry(dir / "take.json")));
    EXPECT_EQ(json_file_stem(Entry(dir / "take.json")), "take");
    EXPECT_EQ(json_file_stem(Entry(dir / "editor_settings-4.3.tres")), std::nullopt);
    EXPECT_EQ(editor_settings_file_name(Entry(dir / "editor_settings-4.3.tres")), "editor_settings-4.3.tres");
    EXPECT_EQ(editor_settings_file_name(Entry(dir / "editor_settings-.tre")), std::nullopt);
    EXPECT_TRUE(same_file_after_resolving(Entry(dir / "link.json"), std::filesystem::canonical(dir / "take.json")));
    EXPECT_FALSE(same_file_after_resolving(Entry(dir / "gone.json"), dir / "gone.json"));
    auto listed = listing_entry(Entry(dir / "take.json"));
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->name, "take.json");
    EXPECT_EQ(listed->size, 2u);
    EXPECT_GT(listed->modified_ms, 0);
    EXPECT_EQ(modified_and_name(Entry(dir / "take.json"))->second, "take.json");
}

TEST(ToolFilters, JsonPicks) {
    auto j = [](const char* text) { return Json::parse(text).value(); };
    EXPECT_EQ(read_name_value_pair(j(R"({"name":"a"})"))->second, Json());
    EXPECT_EQ(read_name_value_pair(j(R"({"name":"a","value":[1]})"))->second, j("[1]"));
    EXPECT_FALSE(read_name_value_pair(j(R"({"name":1})")).has_value());
    auto entry = read_settings_block_entry(j(R"({"section":"s","key":"k","before":7})"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->before, std::nullopt);
    EXPECT_FALSE(read_settings_block_entry(j(R"({"section":"s"})")).has_value());
    const std::map<std::string, std::string, std::less<>> current{{"s.k", "1"}};
    EXPECT_TRUE(settings_entry_changes(false, current, {"s", "k"}, "1"));
    EXPECT_FALSE(settings_entry_changes(true, current, {"s", "k"}, "1"));
    EXPECT_TRUE(settings_entry_changes(true, current, {"s", "k"}, "2"));
    EXPECT_TRUE(settings_entry_changes(true, current, {"s", "k"}, std::nullopt));
    EXPECT_TRUE(settings_entry_changes(true, current, {"s", "other"}, "1"));
    EXPECT_FALSE(settings_entry_changes(true, current, {"s", "other"}, std::nullopt));
    EXPECT_EQ(read_name_size_pair(j(R"({"name":"a","size":-1})"))->second, std::nullopt);
    EXPECT_EQ(read_name_size_pair(j(R"({"name":"a","size":12})"))->second, 12u);
    EXPECT_EQ(count_or_one(j(R"({"count":0})")), 0u);
    EXPECT_EQ(count_or_one(j(R"({"count":-2})")), 1u);
    EXPECT_EQ(count_or_one(j("{}")), 1u);
    EXPECT_TRUE(asset_index_entry_matches("a", "h", j(R"({"id":"b","sha256":"h"})")));
    EXPECT_FALSE(asset_index_entry_matches("a", "h", j(R"({"id":1,"sha256":"g"})")));
    EXPECT_EQ(object_entries_only(j(R"({"k":{"x":1},"n":2})"), "n"), std::nullopt);
    EXPECT_EQ(object_entries_only(j(R"({"k":{"x":1}})"), "k")->second, j(R"({"x":1})"));
    EXPECT_EQ(json_text_only(j(R"("t")")), "t");
    EXPECT_EQ(json_text_only(j("1")), std::nullopt);
    EXPECT_EQ(named_before_after_map({{"b", {"1", "2"}}, {"a", {"x", "y"}}}).dump(),
              R"({"a":{"after":"y","before":"x"},"b":{"after":"2","before":"1"}})");
}

TEST(ToolFilters, TextRules) {
    EXPECT_TRUE(copy_name_allowed("test.gd"));
    EXPECT_FALSE(copy_name_allowed("a.test.gd"));
    EXPECT_EQ(parent_folder("a/b/c"), "a/b");
    EXPECT_EQ(parent_folder("/a"), "");
    EXPECT_EQ(parent_folder("a"), ".");
    EXPECT_EQ(first_path_segment("//a/b"), "a");
    EXPECT_EQ(first_path_segment("a"), "a");
    EXPECT_TRUE(has_idiom({"idiom.jump"}, "jump"));
    EXPECT_FALSE(has_idiom({"jump"}, "jump"));
    EXPECT_TRUE(mentions_as_word({"a", "Player"}, {"b", "x"}, "the Player_x and Player."));
    EXPECT_FALSE(mentions_as_word({"a", "Player"}, {"b", "x"}, "Player2 _Player"));
    EXPECT_FALSE(mentions_as_word({"a", "Player"}, {"a", "x"}, "Player"));
    EXPECT_FALSE(mentions_as_word({"a", ""}, {"b", "x"}, "Player"));
    EXPECT_TRUE(mentions_no_listed_folder({"addons"}, "res://scenes/a.tscn"));
    EXPECT_FALSE(mentions_no_listed_folder({"addons"}, "load(\"res://addons/x.gd\")"));
    EXPECT_FALSE(outside_listed_folders({"addons"}, "addons/x"));
    EXPECT_TRUE(outside_listed_folders({"addons"}, "addons"));
    EXPECT_TRUE(outside_listed_folders({"addons"}, "addonsx/y"));
    EXPECT_TRUE(name_matches_loosely("herorig2", "Hero-Rig_2"));
    EXPECT_FALSE(name_matches_loosely("hero", "Héro"));
    EXPECT_EQ(trimmed_pair("  a ", "b"), (std::pair<std::string, std::string>{"a", "b"}));
    EXPECT_EQ(trimmed_pair("a", "  "), std::nullopt);
    EXPECT_EQ(utf8_text_only("ok"), "ok");
    EXPECT_EQ(utf8_text_only("\xff"), std::nullopt);
    EXPECT_FALSE(name_changed({{"a", "1"}}, {{"a", "1"}}, "a"));
    EXPECT_TRUE(name_changed({{"a", "1"}}, {{"a", "2"}}, "a"));
    EXPECT_TRUE(name_changed({}, {{"a", "1"}}, "a"));
    EXPECT_FALSE(name_unclaimed({ClaimRecord{{"x"}}}, "x"));
    EXPECT_TRUE(name_unclaimed({ClaimRecord{{"x"}}}, "y"));
    EXPECT_EQ(storage_location_in_use({{"assetLibrary", "relative"}, {"other", "/x"}, {"steamPageWork", "/w"}})->key,
              "steamPageWork");
    EXPECT_EQ(storage_location_in_use({{"other", "/x"}}), std::nullopt);
}

TEST(ToolFilters, LaunchStepDropping) {
    const std::set<std::string, std::less<>> ids{"s1"};
    LaunchStep step{"ads", "s1", "e", std::nullopt, true, std::nullopt};
    EXPECT_TRUE(launch_step_dropped(ids, step));
    EXPECT_FALSE(launch_step_dropped({}, step));
    step.id = "s2";
    EXPECT_FALSE(launch_step_dropped(ids, step));
    step.flag = false;
    EXPECT_TRUE(launch_step_dropped(ids, step));  // neither the flag nor the third value
    step.area = "elsewhere";
    EXPECT_FALSE(launch_step_dropped(ids, step));
    step.area = "game";
    step.evidence.reset();
    EXPECT_FALSE(launch_step_dropped(ids, step));
}

TEST(ToolFilters, UnityHubEntries) {
    test::TempDir dir;
    test::write_file(dir / "Game/ProjectSettings/ProjectVersion.txt", "m_EditorVersion: 2022.3");
    std::filesystem::create_directories(dir / "Game/Assets");
    auto j = [](const std::string& text) { return Json::parse(text).value(); };
    auto found = unity_hub_entry(j(R"({"path":")" + (dir / "Game").string() + R"(","lastModified":-5})"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->first, 0u);
    EXPECT_EQ(found->second.dump(), R"({"name":"Game","path":")" + (dir / "Game").string() + R"(","version":""})");
    auto titled = unity_hub_entry(j(R"({"path":")" + (dir / "Game").string() +
                                    R"(","title":"T","version":"2022.3","lastModified":17})"));
    EXPECT_EQ(titled->first, 17u);
    EXPECT_EQ(titled->second.find("name")->dump(), R"("T")");
    EXPECT_FALSE(unity_hub_entry(j(R"({"path":")" + dir.str() + R"("})")).has_value());
    EXPECT_FALSE(unity_hub_entry(j(R"({"path":5})")).has_value());
}

}  // namespace
}  // namespace zembrook::codec
