// The folder of a new game below its parent, and the world kind the page
// sends, on real folders.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "chats/chat_folders.hpp"
#include "support/temp_dir.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;
using test::list_tree;
using test::write_file;

TEST(NumberedProjectFolder, TakesTheFirstFreeNameOrAnEmptyFolder) {
    const struct {
        std::string_view name;
        void (*prepare)(const fs::path& parent);
        std::string folder;
        bool made;  // a new folder (mode 0700), not an existing empty one
    } cases[] = {
        {"free", [](const fs::path&) {}, "My Game", true},
        {"taken twice",
         [](const fs::path& p) {
             write_file(p / "My Game/a.txt", "a");
             write_file(p / "My Game 2/b.txt", "b");
         },
         "My Game 3", true},
        {"a file", [](const fs::path& p) { write_file(p / "My Game", "x"); }, "My Game 2", true},
        {"an empty folder", [](const fs::path& p) { fs::create_directory(p / "My Game"); }, "My Game", false},
        {"a link to an empty folder",
         [](const fs::path& p) {
             fs::create_directory(p / "elsewhere");
             fs::create_directory_symlink(p / "elsewhere", p / "My Game");
         },
         "My Game 2", true},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const fs::path parent = dir.path() / "games";
        fs::create_directory(parent);
        c.prepare(parent);
        auto made = create_numbered_project_folder(parent, "My Game");
        ASSERT_TRUE(made) << c.name << ": " << made.error();
        EXPECT_EQ(made->folder_name, c.folder) << c.name;
        EXPECT_EQ(made->path, fs::canonical(parent) / c.folder) << c.name;
        struct stat st {};
        ASSERT_EQ(::lstat(made->path.c_str(), &st), 0) << c.name;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
        EXPECT_EQ(made->inode, st.st_ino) << c.name;
        EXPECT_EQ(made->folder.inode, st.st_ino) << c.name;
        if (c.made) {
            EXPECT_EQ(st.st_mode & 07777, 0700u) << c.name;
        }
    }
}

TEST(NumberedProjectFolder, RefusesBadParentsAndFullNumberingMakingNothing) {
    test::TempDir dir;
    write_file(dir / "file", "x");
    fs::create_directory(dir / "full");
    write_file(dir / "full/My Game", "x");
    for (int n = 2; n <= 99; ++n) write_file(dir / "full" / ("My Game " + std::to_string(n)), "x");
    const std::string relative = "relative-games-" + std::to_string(::getpid());
    const struct {
        fs::path parent;
        std::string error;  // a prefix
    } cases[] = {
        {dir / "full", "project_rooted_mkdir_exclusive_failed:every name up to 99 is taken"},
        {dir / "file", "selected_folder_is_not_directory"},
        {dir / "missing/games", "project_parent_unavailable"},
        {relative, "project_parent_unavailable"},
        {"", "project_parent_unavailable"},
    };
    const auto before = list_tree(dir.path());
    for (const auto& c : cases) {
        auto made = create_numbered_project_folder(c.parent, "My Game");
        ASSERT_FALSE(made) << c.parent;
        EXPECT_TRUE(made.error().starts_with(c.error)) << c.parent << ": " << made.error();
    }
    EXPECT_EQ(list_tree(dir.path()), before);
    EXPECT_FALSE(fs::exists(relative));
}

TEST(NumberedProjectFolder, ALinkedParentIsFollowedToItsFolder) {
    test::TempDir dir;
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    auto made = create_numbered_project_folder(dir / "link", "Game");
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->path, fs::canonical(dir / "real") / "Game");
    EXPECT_TRUE(fs::is_directory(dir / "real/Game"));
}

TEST(ProjectWorldKind, IsReadAfterTrimming) {
    const struct {
        std::optional<std::string_view> text;
        std::optional<runtime::WorldKind> kind;  // none: refused
    } cases[] = {
        {std::nullopt, runtime::WorldKind::unset}, {"", runtime::WorldKind::unset},
        {"unset", runtime::WorldKind::unset},      {" 3d ", runtime::WorldKind::three_d},
        {"2d", runtime::WorldKind::two_d},         {"3D", std::nullopt},
        {"4d", std::nullopt},
    };
    for (const auto& c : cases) {
        auto kind = parse_world_kind(c.text);
        if (c.kind) {
            EXPECT_EQ(kind.value(), *c.kind) << c.text.value_or("<absent>");
        } else {
            EXPECT_EQ(kind.error(), "project_world_kind_unrecognised") << c.text.value_or("<absent>");
        }
    }
}

}  // namespace
}  // namespace zembrook
