#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>

#include "path_policy/io_hooks.hpp"
#include "path_policy/metadata.hpp"
#include "path_policy/removal.hpp"
#include "path_policy/rename_move.hpp"
#include "path_policy/rooted_test_support.hpp"
#include "path_policy/tree_removal.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;
using test::outcome;
using test::RootedTest;

using Removal = RootedTest;

TEST_F(Removal, RemovesEntriesAndTreatsGoneAsDone) {
    write("dir/file", "x");
    mkdirs("dir/empty");
    mkdirs("full/inner");
    symlink(outside() + "/keep.txt", "link");
    fifo("pipe");
    const std::string before = outside_snapshot();
    const struct {
        bool folder;
        std::string path, answer;
    } cases[] = {
        {false, "dir/file", "ok"},
        {false, "dir/file", "ok"},  // already gone
        {false, "link", "ok"},
        {false, "pipe", "ok"},
        {false, "dir/empty", "project_rooted_remove_failed:Is a directory (os error 21)"},
        {true, "dir/empty", "ok"},
        {true, "full", "project_rooted_remove_dir_failed:Directory not empty (os error 39)"},
        {false, "nodir/file", "project_rooted_directory_open_failed:No such file or directory (os error 2)"},
        {true, "nodir/x", "project_rooted_directory_open_failed:No such file or directory (os error 2)"},
        {false, "", "project_path_empty"},
    };
    for (const auto& c : cases) {
        auto result = c.folder ? remove_rooted_directory(root(), c.path) : remove_rooted_file(root(), c.path);
        EXPECT_EQ(outcome(result), c.answer) << c.path;
    }
    write("plain", "x");
    EXPECT_EQ(outcome(remove_rooted_directory(root(), "plain")),
              "project_rooted_remove_dir_failed:Not a directory (os error 20)");
    EXPECT_EQ(outside_snapshot(), before);
    EXPECT_EQ(names("."), (std::vector<std::string>{"dir", "full", "plain"}));
}

TEST_F(Removal, CheckedRemovalLeavesAReplacedEntryAlone) {
    write("f", "old");
    auto old_id = read_rooted_file_identity(root(), "f").value();
    write("g", "new");
    fs::rename(at("g"), at("f"));
    EXPECT_EQ(outcome(remove_rooted_file_checked(root(), "f", old_id.device, old_id.inode)),
              "project_rooted_remove_identity_changed");
    EXPECT_EQ(read("f"), "new");
    auto new_id = read_rooted_file_identity(root(), "f").value();
    EXPECT_EQ(outcome(remove_rooted_file_checked(root(), "f", new_id.device, new_id.inode)), "ok");
    EXPECT_EQ(outcome(remove_rooted_file_checked(root(), "f", new_id.device, new_id.inode)), "ok");  // gone

    mkdirs("d");
    symlink("d", "dlink");
    auto dir = stat_rooted_child(root(), "d").value().value().identity;
    EXPECT_EQ(outcome(remove_rooted_file_checked(root(), "dlink", 0, 0)), "project_rooted_remove_identity_changed");
    EXPECT_EQ(outcome(remove_rooted_directory_checked(root(), "dlink", dir)), "project_rooted_remove_dir_identity_changed");
    EXPECT_EQ(outcome(remove_rooted_directory_checked(root(), "d", WindowsFileIdentity{})),
              "project_rooted_remove_dir_identity_changed");
    EXPECT_EQ(outcome(remove_rooted_directory_checked(root(), "d", dir)), "ok");
    EXPECT_FALSE(exists("d"));
    EXPECT_TRUE(exists("dlink"));
}

using TreeRemoval = RootedTest;

TEST_F(TreeRemoval, EmptiesTheRootAndKeepsIt) {
    write("a/b/c/file", "x");
    write("a/top", "y");
    mkdirs("e");
    ASSERT_EQ(outcome(remove_rooted_tree(root(), 100, 100, 8)), "ok");
    EXPECT_TRUE(names(".").empty());
    EXPECT_TRUE(fs::is_directory(project()));
    EXPECT_EQ(outcome(remove_rooted_tree(root(), 0, 0, 0)), "ok");  // already empty
}

TEST_F(TreeRemoval, RefusesTreesItMayNotEmptyAndRemovesNothing) {
    write("a/file", "12345");
    write("a/b/deep", "x");
    const struct {
        std::uint64_t entries, bytes, depth;
        std::string answer;
    } limits[] = {
        {3, 100, 8, "project_rooted_scan_entry_limit_exceeded"},
        {100, 5, 8, "project_rooted_scan_byte_limit_exceeded"},
        {100, 100, 2, "project_rooted_scan_depth_limit_exceeded"},
    };
    for (const auto& c : limits) {
        EXPECT_EQ(outcome(remove_rooted_tree(root(), c.entries, c.bytes, c.depth)), c.answer);
        EXPECT_EQ(read("a/b/deep"), "x");
    }
    symlink(outside(), "a/b/link");
    EXPECT_EQ(outcome(remove_rooted_tree(root(), 100, 100, 8)), "project_rooted_scan_symlink_rejected:a/b/link");
    EXPECT_EQ(read("a/file"), "12345");
    EXPECT_EQ(test::read_file(fs::path(outside()) / "keep.txt"), "outside");
}

TEST_F(TreeRemoval, StopsBetweenRemovalsAndNoticesGrowth) {
    write("a", "1");
    write("b", "2");
    int checks = 0;
    auto stop_late = [&]() -> Status {
        // Stops once the scan is done and one file is gone.
        if (++checks > 1 && names(".").size() == 1) return fail("release_export_stopped");
        return {};
    };
    EXPECT_EQ(outcome(remove_rooted_tree_cancellable(root(), stop_late)), "release_export_stopped");
    EXPECT_EQ(names(".").size(), 1u);

    // A file that appears below the root after the first scan is left alone
    // and then found by the verifying scan.
    write("sub/x", "1");
    bool grown = false;
    auto grow = [&]() -> Status {
        if (!grown && !exists("sub/x")) {
            grown = true;
            write("late", "new");
        }
        return {};
    };
    EXPECT_EQ(outcome(remove_rooted_tree_cancellable(root(), grow)), "project_rooted_cleanup_concurrent_growth");
    EXPECT_EQ(names("."), std::vector<std::string>{"late"});
}

TEST_F(TreeRemoval, FoldersGoDeepestFirst) {
    write("a/b/c/f", "x");
    mkdirs("z/y");
    std::vector<std::string> removed;
    auto watch = [&]() -> Status {
        for (const char* p : {"a/b/c", "a/b", "a", "z/y", "z"}) {
            if (!exists(p) && std::find(removed.begin(), removed.end(), p) == removed.end()) removed.push_back(p);
        }
        return {};
    };
    ASSERT_EQ(outcome(remove_rooted_tree_cancellable(root(), watch)), "ok");
    auto position = [&](const std::string& p) { return std::find(removed.begin(), removed.end(), p) - removed.begin(); };
    EXPECT_LT(position("a/b/c"), position("a/b"));
    EXPECT_LT(position("a/b"), position("a"));
    EXPECT_LT(position("z/y"), position("a"));
    EXPECT_LT(position("z/y"), position("z"));
}

// Syncing after every removed entry made a tree of 100,000 files take 24 s:
// the folders are synced once, after their entries are gone.
TEST_F(TreeRemoval, SyncsOnceForTheWholeTreeNotOncePerEntry) {
    for (int folder = 0; folder < 4; ++folder)
        for (int file = 0; file < 25; ++file) write(fmt::format("d{}/e/f{}", folder, file), "x");
    static int syncs;
    static const IoHooks counting = [] {
        IoHooks h = real_io_hooks();
        h.fsync = [](int fd) {
            ++syncs;
            return ::fsync(fd);
        };
        return h;
    }();
    syncs = 0;
    {
        ScopedIoHooks scoped(counting);
        ASSERT_EQ(outcome(remove_rooted_tree(root(), 1000, 1000, 8)), "ok");
    }
    EXPECT_TRUE(names(".").empty());
    EXPECT_GE(syncs, 1);
    EXPECT_LE(syncs, 4 * 2 + 1) << "one per folder at most, not one per entry";
}

using RenameMove = RootedTest;

TEST_F(RenameMove, RenamesWithoutEverReplacing) {
    write("src", "s");
    write("taken", "t");
    EXPECT_EQ(outcome(rename_rooted_new(root(), "src", "taken")),
              "project_rooted_rename_new_failed:File exists (os error 17)");
    EXPECT_EQ(read("taken"), "t");
    EXPECT_EQ(outcome(rename_rooted_new(root(), "missing", "made/dirs/x")),
              "project_rooted_rename_new_failed:No such file or directory (os error 2)");
    EXPECT_EQ(mode("made/dirs"), 0700u);
    EXPECT_EQ(outcome(rename_rooted_new(root(), "nodir/src", "never/x")),
              "project_rooted_directory_open_failed:No such file or directory (os error 2)");
    EXPECT_FALSE(exists("never"));
    ASSERT_EQ(outcome(rename_rooted_new(root(), "src", "a/b/c/new")), "ok");
    EXPECT_EQ(read("a/b/c/new"), "s");
    symlink(outside(), "link");
    ASSERT_EQ(outcome(rename_rooted_new(root(), "link", "moved-link")), "ok");
    EXPECT_TRUE(fs::is_symlink(at("moved-link")));
}

TEST_F(RenameMove, MovesIntoAHoldingFolderKeepingTheRelativePath) {
    write("x.txt", "1");
    write("a/b/x.txt", "2");
    ASSERT_EQ(outcome(move_rooted_into_directory(root(), "hold", "x.txt")), "ok");
    ASSERT_EQ(outcome(move_rooted_into_directory(root(), "undo/7", "a/b/x.txt")), "ok");
    EXPECT_EQ(read("hold/x.txt"), "1");
    EXPECT_EQ(read("undo/7/a/b/x.txt"), "2");
    EXPECT_EQ(outcome(move_rooted_into_directory(root(), "hold2", "gone/y")),
              "project_rooted_directory_open_failed:No such file or directory (os error 2)");
    EXPECT_TRUE(exists("hold2/gone"));  // made before the source was looked at
}

TEST_F(RenameMove, PrivateFoldersAreNewAndOwnerOnly) {
    auto made = create_rooted_private_directory(root(), "work/export-1");
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(mode("work/export-1"), 0700u);
    EXPECT_EQ(made->path, project() + "/work/export-1");
    EXPECT_EQ(outcome(create_rooted_private_directory(root(), "work/export-1")),
              "project_rooted_mkdir_exclusive_failed:File exists (os error 17)");
}

}  // namespace
}  // namespace zembrook
