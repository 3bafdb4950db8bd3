// Unpacking a template into a new game's folder: the files and the local
// project record it leaves, and hostile archives refused with nothing
// written outside the folder (and, for what the plan refuses, nothing at all).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "engines/zip_fixture.hpp"
#include "path_policy/root_handle.hpp"
#include "projects/template_unpack.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::projects {
namespace {

namespace fs = std::filesystem;
using test::ZipItem;

std::vector<std::string> entries_of(const fs::path& folder) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        out.push_back(fs::relative(it->path(), folder).string() + (it->is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

const TemplateCreateRequest kRacer{"racer", "Racer \"Deluxe\"", "3", std::string(64, 'a'), "v1/templates/racer-3.zip",
                                   "3d"};

struct Game {
    test::TempDir dir;
    fs::path parent = fs::canonical(dir.path());
    fs::path archive = parent / "racer-3.zip";
    fs::path folder = parent / "game";
    FilesystemIdentity identity;

    Game() {
        fs::create_directory(folder);
        auto root = open_project_root(folder.string()).value();
        identity = unix_identity(root.device, root.inode);
    }
    Status unpack(const std::vector<ZipItem>& items, bool is_3d = true) {
        test::write_zip(archive, items);
        return unpack_template(archive, folder, identity, is_3d, kRacer);
    }
};

TEST(TemplateUnpack, WritesTheFilesPinsTheEngineAndRecordsTheTemplate) {
    Game game;
    auto unpacked = game.unpack({{"project.godot", "config_version=5\n[application]\nconfig/features=PackedStringArray(\"4.3\", \"Forward Plus\")\n", S_IFREG | 0755, true},
                                 {"empty/", "", S_IFDIR | 0755},
                                 {"scripts\\car.gd", "extends Node\n"},
                                 {"./levels/one.tscn", "[gd_scene]\n", S_IFREG | 0644, true},
                                 {".zembrook-project.json", "{\"madeElsewhere\":true}"}});
    ASSERT_TRUE(unpacked) << unpacked.error();
    EXPECT_EQ(entries_of(game.folder),
              (std::vector<std::string>{".zembrook-project.json", "levels/", "levels/one.tscn", "project.godot",
                                        "scripts/", "scripts/car.gd"}));
    EXPECT_EQ(test::read_file(game.folder / "project.godot"),
              "config_version=5\n[application]\nconfig/features=PackedStringArray(\"4.7\", \"Forward Plus\")\n");
    EXPECT_EQ(test::read_file(game.folder / "scripts/car.gd"), "extends Node\n");
    EXPECT_EQ(test::read_file(game.folder / ".zembrook-project.json"),
              "{\n  \"schemaVersion\": \"zembrook.localProject.v1\",\n  \"template\": {\n    \"id\": \"racer\",\n"
              "    \"name\": \"Racer \\\"Deluxe\\\"\"\n  },\n  \"worldKind\": \"3d\"\n}\n");
    // The archive's own permission bits are not applied.
    EXPECT_EQ(fs::status(game.folder / "project.godot").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(TemplateUnpack, RefusesHostileArchivesWritingNothingOutside) {
    const std::uint32_t almost_4_gib = 0xF0000000u;
    std::vector<ZipItem> huge{{"project.godot", ""}};
    for (int i = 0; i < 11; ++i) huge.push_back({"part" + std::to_string(i), "x", S_IFREG | 0644, false, almost_4_gib});
    struct Case {
        std::string label;
        std::vector<ZipItem> items;
        std::string error;
        std::vector<std::string> left;  // in the folder afterwards
    } cases[] = {
        {"climbs", {{"project.godot", ""}, {"../evil.gd", "x"}},
         "template_unpack_unsafe: ../evil.gd would land outside the game's folder.", {}},
        {"backslash climb", {{"project.godot", ""}, {"a\\..\\..\\b.txt", "x"}},
         "template_unpack_unsafe: a/../../b.txt would land outside the game's folder.", {}},
        {"absolute", {{"project.godot", ""}, {"/evil.gd", "x"}},
         "template_unpack_unsafe: /evil.gd would land outside the game's folder.", {}},
        {"link inside the folder", {{"project.godot", ""}, {"link.gd", "project.godot", S_IFLNK | 0777}},
         "template_unpack_unsafe: link.gd is a link.", {}},
        {"device", {{"project.godot", ""}, {"tty", "", S_IFCHR | 0644}},
         "template_unpack_unsafe: tty is not a plain file.", {}},
        {"project one folder down", {{"my-template/", "", S_IFDIR | 0755}, {"my-template/project.godot", ""}},
         "template_unpack_failed: The template holds no project.godot.", {}},
        {"40 GiB declared", huge, "template_unpack_unsafe: The template would unpack to more than Zembrook allows.", {}},
        {"more bytes than declared", {{"project.godot", ""}, {"bomb", std::string(1 << 20, 'a'), S_IFREG | 0644, true, 100}},
         "template_unpack_unsafe: The template would unpack to more than Zembrook allows.", {"bomb", "project.godot"}},
        {"a name twice", {{"project.godot", "a"}, {"project.godot", "b"}},
         "template_unpack_failed: project_rooted_write_new_open_failed:File exists (os error 17)", {"project.godot"}},
    };
    for (const auto& c : cases) {
        Game game;
        auto unpacked = game.unpack(c.items);
        ASSERT_FALSE(unpacked) << c.label;
        EXPECT_EQ(unpacked.error(), c.error) << c.label;
        std::vector<std::string> expected{"game/", "racer-3.zip"};
        for (const auto& name : c.left) expected.push_back("game/" + name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries_of(game.parent), expected) << c.label;
    }
}

// The folder is bound against the identity recorded when it was made: one
// swapped for a link meanwhile is refused, and the link's target stays empty.
TEST(TemplateUnpack, RefusesAFolderSwappedForALink) {
    Game game;
    fs::create_directory(game.parent / "elsewhere");
    fs::remove(game.folder);
    fs::create_directory_symlink(game.parent / "elsewhere", game.folder);
    auto unpacked = game.unpack({{"project.godot", ""}, {"main.gd", "x"}});
    ASSERT_FALSE(unpacked);
    EXPECT_TRUE(unpacked.error().starts_with("project_root_")) << unpacked.error();
    EXPECT_TRUE(fs::is_empty(game.parent / "elsewhere"));

    Game other;
    test::write_zip(other.archive, {{"project.godot", ""}});
    auto windows = unpack_template(other.archive, other.folder, WindowsFileIdentity{}, false, kRacer);
    EXPECT_EQ(windows.error(), "project_root_identity_platform_mismatch");
}

}  // namespace
}  // namespace zembrook::projects
