// Staging a new, unbuilt game into a real folder and taking it away again.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "compat/project_records.hpp"
#include "compat/unbuilt_staging.hpp"
#include "path_policy/root_handle.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::compat {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::list_tree;
using test::write_file;

ProjectRootHandle bind(const fs::path& folder) { return open_project_root(folder.string()).value(); }

const std::set<std::string> kStaged = {".zembrook-project.json", ".zembrook-unbuilt-project.json", "AGENTS.md",
                                       "project.godot", "scenes/", "scenes/main.tscn"};

TEST(UnbuiltStaging, WritesAProjectTheProgramRecognisesAndRemovesIt) {
    const struct {
        WorldKind kind;
        std::string_view before;  // "", ".DS_Store", or ".zembrook-project.json"
        std::string scene;
        bool stretch;
    } cases[] = {
        {WorldKind::two_d, "", "[gd_scene format=3]\n\n[node name=\"Main\" type=\"Node2D\"]\n", true},
        {WorldKind::three_d, ".DS_Store", "[gd_scene format=3]\n\n[node name=\"Main\" type=\"Node3D\"]\n", false},
        {WorldKind::unset, ".zembrook-project.json", "[gd_scene format=3]\n\n[node name=\"Main\" type=\"Node\"]\n",
         false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        if (!c.before.empty()) write_file(dir / std::string(c.before), "{\"old\":true}");
        auto root = bind(dir.path());
        ASSERT_TRUE(stage_unbuilt_project(root, "Cave \"one\"", c.kind)) << c.scene;

        auto expected = kStaged;
        if (c.before == ".DS_Store") expected.insert(".DS_Store");
        EXPECT_EQ(list_tree(dir.path()), expected);
        EXPECT_EQ(read_file(dir / "scenes/main.tscn"), c.scene);
        const std::string settings = read_file(dir / "project.godot");
        EXPECT_EQ(settings.find("window/stretch/mode=\"canvas_items\"") != std::string::npos, c.stretch) << settings;
        EXPECT_EQ(settings.find("[display]") != std::string::npos, c.stretch) << settings;
        EXPECT_NE(settings.find("config/name=\"Cave \\\"one\\\"\""), std::string::npos) << settings;
        EXPECT_TRUE(read_file(dir / "AGENTS.md").starts_with("# Cave \"one\"\n\n")) << c.scene;
        EXPECT_EQ(read_file(dir / ".zembrook-project.json"), build_new_project_record(c.kind).value());
        auto scaffold = classify_project_folder_contents(root).value();
        ASSERT_TRUE(scaffold.has_value()) << c.scene;
        EXPECT_EQ(*scaffold, (UnbuiltScaffold{"Cave \"one\"", c.kind}));

        // Godot's cache, a few folders deep, goes with the rest.
        write_file(dir / ".godot/imported/deep/icon.ctex", "x");
        EXPECT_EQ(remove_untouched_unbuilt_project(root).value(), "Cave \"one\"");
        EXPECT_EQ(list_tree(dir.path()), c.before == ".DS_Store" ? std::set<std::string>{".DS_Store"}
                                                            : std::set<std::string>{});
    }
}

TEST(UnbuiltStaging, RefusesAFolderHoldingAnythingElseAndWritesNothing) {
    const struct {
        std::string_view name;
        void (*make)(const fs::path&);
    } cases[] = {
        {"empty subfolder", [](const fs::path& d) { fs::create_directory(d / "sub"); }},
        {"a file", [](const fs::path& d) { write_file(d / "notes.txt", "mine"); }},
        {".DS_Store below", [](const fs::path& d) { write_file(d / "scenes/.DS_Store", ""); }},
        {"a link", [](const fs::path& d) { fs::create_symlink("/tmp", d / "elsewhere"); }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir / ".zembrook-project.json", "{}");
        c.make(dir.path());
        const auto before = list_tree(dir.path());
        auto staged = stage_unbuilt_project(bind(dir.path()), "Game", WorldKind::three_d);
        ASSERT_FALSE(staged) << c.name;
        EXPECT_EQ(staged.error(), "stage_unbuilt_project_requires_empty_folder") << c.name;
        EXPECT_EQ(list_tree(dir.path()), before) << c.name;
    }
}

TEST(UnbuiltStaging, AFailedStagingTakesItsFilesAwayWithTheOldRecord) {
    TempDir dir;
    write_file(dir / ".DS_Store", "");
    write_file(dir / ".zembrook-project.json", "{}");
    auto staged = stage_unbuilt_project(bind(dir.path()), "Tab\tName", WorldKind::two_d);
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error(), "stage_unbuilt_project_name_invalid");
    EXPECT_EQ(list_tree(dir.path()), std::set<std::string>{".DS_Store"});
}

TEST(UnbuiltStaging, RemovalRefusesAProjectTheCreatorTouched) {
    const struct {
        std::string_view name;
        void (*touch)(const fs::path&);
    } cases[] = {
        {"their own file", [](const fs::path& d) { write_file(d / "player.gd", "extends Node\n"); }},
        {".DS_Store in scenes", [](const fs::path& d) { write_file(d / "scenes/.DS_Store", ""); }},
        {"an edited scene", [](const fs::path& d) { write_file(d / "scenes/main.tscn", "[gd_scene format=3]\n"); }},
        {"a link", [](const fs::path& d) { fs::create_symlink("/tmp", d / ".godot"); }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto root = bind(dir.path());
        ASSERT_TRUE(stage_unbuilt_project(root, "Game", WorldKind::unset)) << c.name;
        c.touch(dir.path());
        const auto before = list_tree(dir.path());
        auto removed = remove_untouched_unbuilt_project(root);
        ASSERT_FALSE(removed) << c.name;
        EXPECT_EQ(removed.error(), "stage_unbuilt_project_contract_unproven") << c.name;
        EXPECT_EQ(list_tree(dir.path()), before) << c.name;
    }
}

}  // namespace
}  // namespace zembrook::compat
