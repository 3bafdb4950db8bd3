// Copies of a project beside it for another engine version, the folder
// check of picked folders, and the registry of cancellable checks.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "engines/folder_checks.hpp"
#include "engines/project_copy.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries_of(const fs::path& folder) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        out.push_back(fs::relative(it->path(), folder).string() + (it->is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

struct Project {
    test::TempDir dir;
    fs::path root = fs::canonical(dir.path());
    fs::path game = root / "Space Game";
    Project() {
        test::write_file(game / "project.godot", "config_version=5\n");
        test::write_file(game / ".godot/imported/cache.bin", "generated");
        test::write_file(game / "addons/tool/.godot/keep.txt", "deep .godot stays");
        test::write_file(game / "scripts/run.sh", "#!/bin/sh\n");
        fs::permissions(game / "scripts/run.sh", fs::perms(0755));
    }
};

TEST(ProjectCopy, CopiesBesideUnderTheFirstFreeName) {
    Project p;
    fs::create_directories(p.root / "Space Game (Godot 4.7)");
    fs::create_symlink(p.root / "nowhere", p.root / "Space Game (Godot 4.7) 2");  // dangling still counts
    auto copy = copy_project_folder(p.game.string(), "Godot 4.7", {});
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_EQ(*copy, (p.root / "Space Game (Godot 4.7) 3").string());
    EXPECT_EQ(entries_of(*copy), (std::vector<std::string>{"addons/", "addons/tool/", "addons/tool/.godot/",
                                                           "addons/tool/.godot/keep.txt", "project.godot",
                                                           "scripts/", "scripts/run.sh"}));
    EXPECT_EQ(fs::status(fs::path(*copy) / "scripts/run.sh").permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(test::read_file(fs::path(*copy) / "project.godot"), "config_version=5\n");
}

TEST(ProjectCopy, LeavesOutLinksPipesAndSockets) {
    Project p;
    fs::create_symlink("/etc", p.game / "outside");
    fs::create_symlink(p.game / "project.godot", p.game / "inside-link");
    ASSERT_EQ(::mkfifo((p.game / "pipe").c_str(), 0600), 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sock_path = (p.game / "sock").string();
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::copy(sock_path.begin(), sock_path.end(), addr.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    auto copy = copy_project_folder(p.game.string(), "Godot 4.7", {});
    ::close(sock);
    ASSERT_TRUE(copy) << copy.error();
    for (const char* left_out : {"outside", "inside-link", "pipe", "sock"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(*copy) / left_out))) << left_out;
    EXPECT_TRUE(fs::exists(fs::path(*copy) / "project.godot"));
}

TEST(ProjectCopy, CancelInsideAFileRemovesTheWholeCopy) {
    Project p;
    test::write_file(p.game / "big.bin", std::string(5 << 20, 'b'));
    const fs::path partial = p.root / "Space Game (Godot 4.7)" / "big.bin";
    std::uintmax_t seen = 0;
    // Cancelled once part of big.bin has been written: the copy stops
    // between its pieces, not after the file.
    auto stop = [&]() -> Status {
        std::error_code ec;
        auto size = fs::file_size(partial, ec);
        if (!ec && size > 0) {
            seen = size;
            return fail(std::string(kFolderCheckCancelled));
        }
        return {};
    };
    auto copy = copy_project_folder(p.game.string(), "Godot 4.7", stop);
    ASSERT_FALSE(copy);
    EXPECT_EQ(copy.error(), "folder_check_cancelled");
    EXPECT_GT(seen, 0u);
    EXPECT_LT(seen, 5u << 20);
    EXPECT_FALSE(fs::exists(p.root / "Space Game (Godot 4.7)"));
    EXPECT_EQ(fs::directory_iterator(p.root)->path(), p.game);
}

TEST(ProjectCopy, RefusesFoldersWithoutParentOrName) {
    EXPECT_EQ(copy_project_folder("/", "Godot 4.7", {}).error(), "project_copy_no_parent_folder");
    Project p;
    ASSERT_EQ(::chmod((p.game / "scripts").c_str(), 0), 0);
    auto copy = copy_project_folder(p.game.string(), "Godot 4", {});
    ::chmod((p.game / "scripts").c_str(), 0755);
    if (::geteuid() != 0) {
        ASSERT_FALSE(copy);
        EXPECT_TRUE(copy.error().starts_with("project_copy_read_failed:")) << copy.error();
        EXPECT_FALSE(fs::exists(p.root / "Space Game (Godot 4)"));
    }
}

TEST(FolderCheck, ReadsThePickedFolder) {
    test::TempDir dir;
    const auto root = fs::canonical(dir.path());
    fs::create_directories(root / "a/b");
    test::write_file(root / "file", "");
    fs::create_symlink(root / "a", root / "link");
    auto picked = read_selected_folder_identity((root / "link/./b/..").string());
    ASSERT_TRUE(picked) << picked.error();
    EXPECT_EQ(picked->path, (root / "a").string());
    struct stat st{};
    ::stat((root / "a").c_str(), &st);
    EXPECT_EQ(picked->inode, st.st_ino);
    EXPECT_EQ(read_selected_folder_identity((root / "file").string()).error(), "selected_folder_is_not_directory");
    EXPECT_EQ(read_selected_folder_identity((root / "none").string()).error(),
              "selected_folder_unavailable:No such file or directory (os error 2)");
}

TEST(FolderCheck, CancelRaisesOnlyTheRegisteredFlag) {
    EXPECT_FALSE(cancel_folder_check("nobody"));
    {
        auto check = register_folder_check("c1");
        auto other = register_folder_check(std::nullopt);
        EXPECT_TRUE(check.check());
        EXPECT_TRUE(cancel_folder_check("c1"));
        EXPECT_EQ(check.check().error(), "folder_check_cancelled");
        EXPECT_EQ(check.stop_check()().error(), "folder_check_cancelled");
        EXPECT_TRUE(other.check());
    }
    EXPECT_FALSE(folder_check_registered("c1"));
}

TEST(FolderCheck, AnEndingCheckLeavesALaterOneOfTheSameId) {
    auto first = std::make_unique<FolderCheck>(register_folder_check("shared"));
    auto second = register_folder_check("shared");
    first.reset();  // the first command ends after the second took the id
    ASSERT_TRUE(folder_check_registered("shared"));
    EXPECT_TRUE(cancel_folder_check("shared"));
    EXPECT_TRUE(second.cancelled());
}

}  // namespace
}  // namespace zembrook::engines
