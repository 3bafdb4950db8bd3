// The walks around a project, on real folders.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compat/project_walks.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::compat {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

TEST(CompatProjectsWithin, FindsProjectsLevelByLevelAndEntersNone) {
    TempDir elsewhere;
    write_file(elsewhere / "linked/project.godot", "");
    write_file(elsewhere / "project.godot.real", "");
    const struct {
        std::vector<std::string> projects;  // folders given a project.godot
        std::vector<std::string> found;     // relative to the searched folder ("." itself)
    } cases[] = {
        {{".", "a/game"}, {"."}},
        {{"b/game", "a/game", "z"}, {"z", "a/game", "b/game"}},
        {{"a/b/c", "a/b/c/d/e", "1/2/3/4"}, {"a/b/c"}},
        {{".godot/x", ".git/y", "node_modules/z", "x/node_modules/w", "x/.hidden/v"}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        for (const auto& project : c.projects) write_file(dir.path() / project / "project.godot", "config_version=5\n");
        fs::create_directory_symlink(elsewhere / "linked", dir / "via_link");
        auto found = find_godot_projects_under(dir.str(), kProjectsWithinDepth);
        ASSERT_TRUE(found.has_value()) << found.error();
        std::vector<std::string> want;
        for (const auto& f : c.found) want.push_back(f == "." ? dir.str() : (dir.path() / f).string());
        EXPECT_EQ(*found, want) << c.projects.size();
    }
}

TEST(CompatProjectsWithin, CountsALinkedProjectFileAndPassesOverOddEntries) {
    TempDir dir, elsewhere;
    write_file(elsewhere / "real.godot", "");
    fs::create_directories(dir / "game");
    fs::create_symlink(elsewhere / "real.godot", dir / "game/project.godot");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_directories(dir / "fifo_game");
    ASSERT_EQ(::mkfifo((dir / "fifo_game/project.godot").c_str(), 0600), 0);
    fs::create_directories(dir / "locked/inner");
    write_file(dir / "locked/inner/project.godot", "");
    ::chmod((dir / "locked").c_str(), 0);
    auto found = find_godot_projects_under(dir.str(), 3);
    ::chmod((dir / "locked").c_str(), 0700);
    ASSERT_TRUE(found.has_value());
    // Root may list a folder it cannot read; anyone else passes it over.
    std::vector<std::string> want{(dir / "game").string()};
    if (::geteuid() == 0) want.push_back((dir / "locked/inner").string());
    EXPECT_EQ(*found, want);
}

TEST(CompatProjectsWithin, StopsWhenCancelled) {
    TempDir dir;
    for (int i = 0; i < 5; ++i) fs::create_directories(dir / ("f" + std::to_string(i)));
    int checks = 0;
    auto found = find_godot_projects_under(dir.str(), 3, [&]() -> Status {
        if (++checks == 3) return std::unexpected(std::string("compat_scan_cancelled"));
        return {};
    });
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error(), "compat_scan_cancelled");
    EXPECT_EQ(checks, 3);
}

TEST(CompatLinkedFiles, ListsFilesBehindLinksAsGodotSeesThem) {
    TempDir project, shared;
    write_file(shared / "a.png", "a");
    write_file(shared / "sub/b.png", "b");
    write_file(shared / ".git/config", "x");
    write_file(shared / ".zembrook/own.json", "{}");
    fs::create_directory_symlink(shared.path(), shared / "sub/back");  // loops back to the target
    fs::create_directories(project / "assets");
    fs::create_directory_symlink(shared.path(), project / "assets/shared");
    TempDir other_game;
    write_file(other_game / "project.godot", "");
    write_file(other_game / "x.gd", "");
    fs::create_directory_symlink(other_game.path(), project / "other");

    EXPECT_TRUE(index_linked_project_files(project.str(), {}).empty());
    LinkedFileIndex index = index_linked_project_files(project.str(), {"assets/shared", "other", "missing"});
    const LinkedFileIndex want = {
        {"assets/shared/.zembrook/own.json", (project / "assets/shared/.zembrook/own.json").string()},
        {"assets/shared/a.png", (project / "assets/shared/a.png").string()},
        {"assets/shared/sub/b.png", (project / "assets/shared/sub/b.png").string()},
    };
    EXPECT_EQ(index, want);
}

TEST(CompatLinkedFiles, StopsAtTheCap) {
    TempDir project, big;
    for (std::size_t i = 0; i < kLinkedFileIndexCap + 100; ++i) {
        int fd = ::open((big.path() / ("f" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    fs::create_directory_symlink(big.path(), project / "big");
    EXPECT_EQ(index_linked_project_files(project.str(), {"big"}).size(), kLinkedFileIndexCap);
}

}  // namespace
}  // namespace zembrook::compat
