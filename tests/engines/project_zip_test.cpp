// Project zips: which project folders a zip holds, where it unpacks, and
// unpacking hostile zips (nothing written, exact texts, nothing left).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engines/folder_checks.hpp"
#include "engines/open_path.hpp"
#include "engines/project_zip.hpp"
#include "engines/zip_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;
using test::ZipItem;

std::vector<std::string> zip_folder_entries(const fs::path& folder) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        out.push_back(fs::relative(it->path(), folder).string() + (it->is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ProjectZip, EntryNamesMarkProjectFolders) {
    struct Case {
        std::string_view name;
        std::optional<std::string> folder;
    } cases[] = {
        {"project.godot", ""},
        {"MyGame/project.godot", "MyGame"},
        {"MyGame\\sub\\project.godot", "MyGame/sub"},
        {"a/b/c/project.godot", "a/b/c"},
        {"a/b/c/d/project.godot", std::nullopt},
        {".hidden/project.godot", std::nullopt},
        {"node_modules/x/project.godot", std::nullopt},
        {"./project.godot", std::nullopt},
        {"PROJECT.GODOT", std::nullopt},
        {"MyGame/project.godot.bak", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(zip_entry_project_folder(c.name), c.folder) << c.name;
}

TEST(ProjectZip, TargetFolderIsTheTrimmedStem) {
    struct Case {
        std::string zip;
        std::optional<std::string> target;
    } cases[] = {
        {"/d/Game.zip", "/d/Game"},
        {"/d/ Game .zip", "/d/Game"},
        {"/d/Game.tar.zip", "/d/Game.tar"},
        {"/d/ .zip", std::nullopt},
        {"/d/..zip", std::nullopt},
        {"Game.zip", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = zip_target_folder(c.zip);
        EXPECT_EQ(got ? std::optional<std::string>(got->string()) : std::nullopt, c.target) << c.zip;
    }
}

TEST(ProjectZip, ListsProjectsSortedOnce) {
    test::TempDir dir;
    test::write_zip(dir / "Game.zip", {{"MyGame/addons/x/project.godot", "x"},
                                       {"MyGame/project.godot", "a"},
                                       {"project.godot", "b"},
                                       {"MyGame/project.godot", "again"},
                                       {"a/b/c/d/project.godot", "deep"}});
    auto listed = list_zip_projects(dir / "Game.zip");
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(*listed, (std::vector<std::string>{"", "MyGame", "MyGame/addons/x"}));
}

TEST(ProjectZip, InspectsPathsByKind) {
    test::TempDir dir;
    const auto root = fs::canonical(dir.path());
    fs::create_directories(root / "Folder");
    fs::create_directories(root / "Game");
    test::write_file(root / "PROJECT.GODOT", "");
    test::write_file(root / "notes.txt", "");
    test::write_file(root / "Game.zip", "not a zip");
    fs::create_symlink(root / "gone", root / "dangling");

    auto kind = [](const std::string& path) { return *inspect_open_path(path)->find("kind")->as_string(); };
    EXPECT_EQ(inspect_open_path("relative/x").error(), "open_path_not_absolute");
    EXPECT_EQ(kind((root / "missing").string()), "missing");
    EXPECT_EQ(kind((root / "dangling").string()), "missing");
    EXPECT_EQ(kind((root / "Folder").string()), "folder");
    EXPECT_EQ(kind((root / "notes.txt").string()), "file");

    auto project = *inspect_open_path((root / "PROJECT.GODOT").string());
    EXPECT_EQ(project.dump(), R"({"folderPath":")" + root.string() + R"(","kind":"project-file"})");

    auto zip = *inspect_open_path((root / "Game.zip").string());
    EXPECT_EQ(*zip.find("kind")->as_string(), "zip");
    EXPECT_EQ(*zip.find("folderPath")->as_string(), (root / "Game").string());
    EXPECT_EQ(zip.find("folderExists")->as_bool(), true);
    EXPECT_TRUE(zip.find("projects")->as_array()->empty());
    EXPECT_TRUE(zip.find("error")->as_string()->starts_with(
        "project_zip_unreadable: This file isn't a .zip Zembrook can read ("))
        << zip.dump();

    test::write_file(root / " .zip", "");
    auto unnamed = *inspect_open_path((root / " .zip").string());
    EXPECT_TRUE(unnamed.find("folderPath")->is_null());
    EXPECT_EQ(unnamed.find("folderExists")->as_bool(), false);
}

TEST(ProjectZip, UnpacksBesideTheZipAndLeavesNoWorkFolder) {
    test::TempDir dir;
    const auto root = fs::canonical(dir.path());
    test::write_zip(root / " Game .zip", {{"Game/", "", S_IFDIR | 0755},
                                          {"Game/project.godot", "config_version=5\n"},
                                          {"Game\\scripts\\main.gd", "extends Node\n", S_IFREG | 0644, true},
                                          {"Game/big.bin", std::string(3 << 20, 'z'), S_IFREG | 0644, true}});
    auto unpacked = unpack_project_zip_at((root / " Game .zip").string(), {});
    ASSERT_TRUE(unpacked) << unpacked.error();
    EXPECT_EQ(*unpacked, (root / "Game").string());
    EXPECT_EQ(test::read_file(root / "Game/Game/scripts/main.gd"), "extends Node\n");
    EXPECT_EQ(fs::file_size(root / "Game/Game/big.bin"), 3u << 20);
    EXPECT_EQ(zip_folder_entries(root), (std::vector<std::string>{" Game .zip", "Game/", "Game/Game/", "Game/Game/big.bin",
                                                          "Game/Game/project.godot", "Game/Game/scripts/",
                                                          "Game/Game/scripts/main.gd"}));
}

TEST(ProjectZip, RefusesHostileZipsAndLeavesNothing) {
    const std::string outside =
        "project_zip_unsafe: A file in this .zip would land outside its folder, so nothing was unpacked.";
    const std::string link = "project_zip_unsafe: This .zip holds a link, so nothing was unpacked.";
    const std::string too_large =
        "project_zip_unsafe: This .zip would unpack to more than Zembrook allows, so nothing was unpacked.";
    struct Case {
        std::string label;
        std::vector<ZipItem> items;
        std::string error;  // exact, or a prefix ending in "("
    } cases[] = {
        {"climbs", {{"ok.txt", "1"}, {"../escape.txt", "x"}}, outside},
        {"climbs deeper", {{"a/b/../../../escape.txt", "x"}}, outside},
        {"backslash climb", {{"a\\..\\..\\escape.txt", "x"}}, outside},
        {"absolute", {{"/tmp/escape.txt", "x"}}, outside},
        {"drive letter", {{"C:/escape.txt", "x"}}, outside},
        {"colon inside", {{"ok.txt", "1"}, {"dir/x:y", "x"}}, outside},
        {"symbolic link", {{"ok.txt", "1"}, {"link", "/etc/passwd", S_IFLNK | 0777}}, link},
        {"ratio above 16 MiB", {{"zeros", std::string(17 << 20, '\0'), S_IFREG | 0644, true}}, too_large},
        {"more bytes than declared", {{"bomb", std::string(1 << 20, 'a'), S_IFREG | 0644, true, 100}}, too_large},
        {"character device", {{"dev", "", S_IFCHR | 0644}},
         "project_zip_unsafe: This .zip holds a device or pipe, so nothing was unpacked."},
        {"same file twice", {{"a.txt", "1"}, {"a.txt", "2"}},
         "project_zip_unpack_failed: File exists (os error 17)"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const auto root = fs::canonical(dir.path());
        fs::create_directories(root / "in");
        test::write_zip(root / "in/Game.zip", c.items);
        auto unpacked = unpack_project_zip_at((root / "in/Game.zip").string(), {});
        ASSERT_FALSE(unpacked) << c.label;
        EXPECT_EQ(unpacked.error(), c.error) << c.label;
        EXPECT_EQ(zip_folder_entries(root), (std::vector<std::string>{"in/", "in/Game.zip"})) << c.label;
    }
}

// The zip reader gives a pipe's entry as a plain file, so what lands on
// disk is a regular file, never a pipe.
TEST(ProjectZip, PipeEntriesLandAsPlainFiles) {
    test::TempDir dir;
    const auto root = fs::canonical(dir.path());
    test::write_zip(root / "Game.zip", {{"fifo", "", S_IFIFO | 0644}});
    auto unpacked = unpack_project_zip_at((root / "Game.zip").string(), {});
    ASSERT_TRUE(unpacked) << unpacked.error();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / "Game/fifo")));
}

TEST(ProjectZip, RefusesAnExistingFolderAndUnreadableZips) {
    test::TempDir dir;
    const auto root = fs::canonical(dir.path());
    test::write_zip(root / "Game.zip", {{"project.godot", ""}});
    fs::create_directories(root / "Game");
    EXPECT_EQ(unpack_project_zip_at((root / "Game.zip").string(), {}).error(),
              "project_zip_folder_exists: A folder with this .zip's name is already beside it.");
    EXPECT_EQ(unpack_project_zip_at("Game.zip", {}).error(), "open_path_not_absolute");
    EXPECT_EQ(unpack_project_zip_at("", {}).error(), "open_path_not_absolute");
    EXPECT_EQ(unpack_project_zip_at((root / "Game.zip").string() + std::string("\0/../Other.zip", 14), {}).error(),
              "project_zip_unreadable: The .zip didn't open (Invalid argument (os error 22)).");
    EXPECT_EQ(*inspect_open_path((root / "Game.zip").string() + std::string("\0x", 2))->find("kind")->as_string(),
              "missing");
    EXPECT_EQ(unpack_project_zip_at((root / "..zip").string(), {}).error(),
              "project_zip_unpack_failed: This .zip's name can't name a folder.");
    EXPECT_EQ(unpack_project_zip_at((root / "Missing.zip").string(), {}).error(),
              "project_zip_unreadable: The .zip didn't open (No such file or directory (os error 2)).");
    test::write_file(root / "Text.zip", "hello");
    EXPECT_TRUE(unpack_project_zip_at((root / "Text.zip").string(), {})
                    .error()
                    .starts_with("project_zip_unreadable: This file isn't a .zip Zembrook can read ("));
    ASSERT_EQ(::mkfifo((root / "Pipe.zip").c_str(), 0600), 0);
    EXPECT_TRUE(unpack_project_zip_at((root / "Pipe.zip").string(), {})
                    .error()
                    .starts_with("project_zip_unreadable: The .zip didn't open ("));
    EXPECT_FALSE(fs::exists(root / "Text"));
}

TEST(ProjectZip, CancelInsideALargeFileRemovesTheWork) {
    test::TempDir dir;
    const auto root = fs::canonical(dir.path());
    // Stored, so the size check lets it through; 40 MiB crosses several
    // of the 8 MiB check points.
    test::write_zip(root / "Game.zip", {{"project.godot", ""}, {"big.bin", std::string(40 << 20, 'q')}});
    int checks = 0;
    auto stop = [&]() -> Status {
        // Entries first, then every 8 MiB: the fourth check is inside big.bin.
        if (++checks >= 4) return fail(std::string(kFolderCheckCancelled));
        return {};
    };
    auto unpacked = unpack_project_zip_at((root / "Game.zip").string(), stop);
    ASSERT_FALSE(unpacked);
    EXPECT_EQ(unpacked.error(), "folder_check_cancelled");
    EXPECT_EQ(checks, 4);
    EXPECT_EQ(zip_folder_entries(root), (std::vector<std::string>{"Game.zip"}));
}

TEST(ProjectZip, CancelFolderCheckStopsARunningUnpacking) {
    test::TempDir dir;
    const auto root = fs::canonical(dir.path());
    test::write_zip(root / "Game.zip", {{"project.godot", ""}, {"big.bin", std::string(20 << 20, 'q')}});
    std::atomic<bool> inside_file{false};
    Result<std::string> unpacked = fail("not run");
    std::thread worker([&] {
        auto check = register_folder_check("unpack-1");
        auto flag_check = check.stop_check();
        int calls = 0;
        // Past the two entry checks the unpacking is inside big.bin; it
        // waits there until the other thread cancelled through the registry.
        auto stop = [&]() -> Status {
            if (++calls == 3) {
                inside_file = true;
                EXPECT_TRUE(test::wait_until([&] { return check.cancelled(); }, std::chrono::seconds(30)));
            }
            return flag_check();
        };
        unpacked = unpack_project_zip_at((root / "Game.zip").string(), stop);
    });
    ASSERT_TRUE(test::wait_until([&] { return inside_file.load(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(cancel_folder_check("unpack-1"));
    worker.join();
    EXPECT_EQ(unpacked.error(), "folder_check_cancelled");
    EXPECT_FALSE(folder_check_registered("unpack-1"));
    EXPECT_EQ(zip_folder_entries(root), (std::vector<std::string>{"Game.zip"}));
}

}  // namespace
}  // namespace zembrook::engines
