#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "path_policy/root_handle.hpp"
#include "path_policy/rooted_test_support.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;
using test::outcome;
using test::RootedTest;

using RootHandle = RootedTest;

TEST_F(RootHandle, BindsAFolderByItsCanonicalPathAndIdentity) {
    struct stat st {};
    ASSERT_EQ(::stat(project().c_str(), &st), 0);
    EXPECT_EQ(root().device, st.st_dev);
    EXPECT_EQ(root().inode, st.st_ino);
    EXPECT_TRUE(identity_is(root().identity, st.st_dev, st.st_ino));
    struct stat held {};
    ASSERT_EQ(::fstat(root().fd.get(), &held), 0);
    EXPECT_EQ(held.st_ino, st.st_ino);
    EXPECT_EQ(fcntl(root().fd.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

    // Through a linked ancestor and with "." and "//" the handle keeps the resolved path.
    fs::create_symlink(dir_.path(), dir_ / "via");
    auto through = open_project_root((dir_ / "via").string() + "//./project/");
    ASSERT_TRUE(through) << through.error();
    EXPECT_EQ(through->path, fs::canonical(project()).string());
    EXPECT_EQ(through->inode, st.st_ino);
}

TEST_F(RootHandle, RefusesWhatIsNotTheExpectedFolder) {
    symlink(project(), "self-link");
    write("file", "x");
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {at("self-link"), "project_root_identity_type_changed"},
        {at("file"), "project_root_identity_type_changed"},
        {at("missing"), "project_root_metadata_failed:No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(open_project_root(c.path)), c.error) << c.path;

    auto first = root().identity;
    fs::remove_all(project());
    fs::create_directories(project());
    EXPECT_EQ(outcome(open_project_root_checked(project(), first)), "project_root_identity_changed");
    EXPECT_EQ(outcome(open_project_root_checked(project(), WindowsFileIdentity{})),
              "project_root_identity_platform_mismatch");
    auto fresh = test::bind_root(project());
    EXPECT_EQ(outcome(open_project_root_checked(project(), fresh.identity)), "ok");
}

TEST(RootByComponents, RefusesRelativeAndParentSteps) {
    EXPECT_EQ(outcome(open_root_by_components("tmp")), "project_root_path_not_absolute");
    EXPECT_EQ(outcome(open_root_by_components("")), "project_root_path_not_absolute");
    EXPECT_EQ(outcome(open_root_by_components("/tmp/../tmp")), "project_root_path_invalid");
    EXPECT_EQ(outcome(open_root_by_components(std::string("/tm\0p", 5))), "project_root_path_invalid");
    EXPECT_EQ(outcome(open_root_by_components("//tmp/./")), "ok");
    EXPECT_EQ(outcome(open_root_by_components("/")), "ok");
}

TEST_F(RootHandle, BindingCheckNoticesAMovedOrReplacedFolder) {
    EXPECT_EQ(outcome(check_project_root_binding(root())), "ok");
    fs::rename(project(), dir_ / "moved");
    EXPECT_EQ(outcome(check_project_root_binding(root())), "project_root_binding_path_unavailable");
    fs::create_directories(project());
    EXPECT_EQ(outcome(check_project_root_binding(root())), "project_root_binding_path_changed");
    // The held folder is still the one that was bound, wherever it went.
    EXPECT_EQ(outcome(read_rooted_directory_identity(root())), "ok");
}

TEST_F(RootHandle, DirectoryIdentityRefusesRemovedAndForeignFolders) {
    auto facts = read_rooted_directory_identity(root());
    ASSERT_TRUE(facts) << facts.error();
    EXPECT_EQ(facts->inode, root().inode);
    EXPECT_EQ(facts->owner_uid, ::geteuid());

    test::chown_path(project(), test::kOtherUser);
    EXPECT_EQ(outcome(read_rooted_directory_identity(root())), "project_rooted_directory_identity_invalid");
    test::chown_path(project(), ::geteuid());
    fs::remove(project());
    EXPECT_EQ(outcome(read_rooted_directory_identity(root())), "project_rooted_directory_identity_invalid");
}

}  // namespace
}  // namespace zembrook
