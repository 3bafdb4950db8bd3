#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "path_policy/authority_folder.hpp"
#include "path_policy/private_folders.hpp"
#include "path_policy/rooted_test_support.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;
using test::outcome;
using test::RootedTest;

using ExclusiveFolders = RootedTest;

TEST_F(ExclusiveFolders, MakesExactlyOneFolderWithTheExactMode) {
    mode_t old_mask = ::umask(077);
    auto made = create_rooted_directory_exclusive(root(), "a/b/c", 0755);
    ::umask(old_mask);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(mode("a/b/c"), 0755u);
    EXPECT_EQ(mode("a"), 0700u);
    EXPECT_EQ(mode("a/b"), 0700u);
    EXPECT_EQ(made->path, project() + "/a/b/c");
    struct stat st {};
    ::stat(at("a/b/c").c_str(), &st);
    EXPECT_EQ(made->inode, st.st_ino);

    write("a/b/c/inside", "x");
    EXPECT_EQ(outcome(create_rooted_directory_exclusive(root(), "a/b/c", 0700)),
              "project_rooted_mkdir_exclusive_failed:File exists (os error 17)");
    EXPECT_EQ(read("a/b/c/inside"), "x");
    EXPECT_EQ(outcome(create_rooted_directory_exclusive(root(), "other", 0750)), "project_rooted_directory_mode_invalid");
    EXPECT_FALSE(exists("other"));
    EXPECT_EQ(outcome(create_rooted_directory_exclusive(root(), "", 0700)), "project_path_empty");
}

TEST_F(ExclusiveFolders, PrivateFoldersMustBeThisUsersAndExactly0700) {
    ASSERT_TRUE(create_rooted_directory_exclusive(root(), "private", 0700));
    EXPECT_EQ(outcome(ensure_rooted_private_directory(root(), "private")), "ok");
    ::chmod(at("private").c_str(), 0750);
    EXPECT_EQ(outcome(ensure_rooted_private_directory(root(), "private")), "project_rooted_private_directory_identity_invalid");
    ::chmod(at("private").c_str(), 0700);
    test::chown_path(at("private"), test::kOtherUser);
    EXPECT_EQ(outcome(ensure_rooted_private_directory(root(), "private")), "project_rooted_private_directory_identity_invalid");
    symlink("private", "link");
    EXPECT_EQ(outcome(ensure_rooted_private_directory(root(), "link")),
              "project_rooted_directory_open_failed:Not a directory (os error 20)");
}

TEST_F(ExclusiveFolders, SocketsAreRestrictedToTheirOwner) {
    socket("host.sock");
    ::chmod(at("host.sock").c_str(), 0777);
    auto secured = secure_rooted_socket(root(), "host.sock");
    ASSERT_TRUE(secured) << secured.error();
    EXPECT_EQ(secured->permission_bits, 0600u);
    EXPECT_EQ(mode("host.sock"), 0600u);

    write("file", "x");
    socket("linked.sock");
    ASSERT_EQ(::link(at("linked.sock").c_str(), at("linked2.sock").c_str()), 0);
    socket("foreign.sock");
    test::chown_path(at("foreign.sock"), test::kOtherUser);
    for (const char* name : {"file", "linked.sock", "foreign.sock"}) {
        mode_t before = mode(name);
        EXPECT_EQ(outcome(secure_rooted_socket(root(), name)), "project_rooted_socket_identity_invalid") << name;
        EXPECT_EQ(mode(name), before) << name;
    }
    EXPECT_EQ(outcome(secure_rooted_socket(root(), "missing")),
              "project_rooted_socket_identity_failed:No such file or directory (os error 2)");
}

using AuthorityFolder = RootedTest;

TEST_F(AuthorityFolder, BindsOnlyAFoldersOwnCanonicalPath) {
    const std::string canonical = fs::canonical(project()).string();
    mkdirs("sub");
    write("file", "x");
    fs::create_symlink(project(), dir_ / "via");
    const struct {
        std::string path, answer;
    } cases[] = {
        {"relative/path", "project_authority_path_not_absolute"},
        {canonical + "/missing", "project_authority_unavailable:No such file or directory (os error 2)"},
        {(dir_ / "via").string(), "project_authority_path_not_canonical"},
        {canonical + "/sub/..", "project_authority_path_not_canonical"},
        {canonical + "/file", "project_authority_identity_type_changed"},
        {canonical + "/", "ok"},
        {canonical + "//./sub", "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(read_project_authority_metadata(c.path)), c.answer) << c.path;

    auto bound = read_project_authority_metadata(canonical + "//./sub");
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->path, canonical + "//./sub");  // kept exactly as given
    struct stat st {};
    ::stat(at("sub").c_str(), &st);
    EXPECT_EQ(bound->inode, st.st_ino);
    struct stat held {};
    ::fstat(bound->fd.get(), &held);
    EXPECT_EQ(held.st_ino, st.st_ino);
}

}  // namespace
}  // namespace zembrook
